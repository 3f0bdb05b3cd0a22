'use strict';

// The server's side of NTLM that the Negotiate conversation is tested against
// (test/helpers/ntlm.js), checked against published vectors, then against a real client: SSPI's
// Negotiate package with explicit credentials (in Wine: winbind's ntlm_auth), the library's first
// leg and a test program that takes the challenge made here and answers it.
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { spawnStarted } = require('../helpers/spawn');
const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');
const ntlm = require('../helpers/ntlm');
const { requestToken, tokenBytes } = require('../helpers/negotiate');
const { windowsOnly } = require('../helpers/windows-registry');

const SEC_I_CONTINUE_NEEDED = 0x00090312;
// The cross build leaves it in build-win32/; an MSVC build on Windows in build/Release/.
const PROGRAM = [
  path.join(__dirname, '..', '..', 'build-win32', 'sspi_ntlm_legs.exe'),
  path.join(__dirname, '..', '..', 'build', 'Release', 'sspi_ntlm_legs.exe'),
].find((file) => fs.existsSync(file));
const hex = (text) => Buffer.from(text.replace(/\s+/g, ''), 'hex');

describe('NTLM server helper against published vectors', () => {
  test('MD4 gives the digests of RFC 1320, across block boundaries too', () => {
    const CASES = [
      ['', '31d6cfe0d16ae931b73c59d7e0c089c0'],
      ['a', 'bde52cb31de33e46245e05fbdbd6fb24'],
      ['abc', 'a448017aaf21d8525fc10ae87aa6729d'],
      ['message digest', 'd9130a8164549fe818874806e1c7014b'],
      ['abcdefghijklmnopqrstuvwxyz', 'd79e1c308aa5bbcdeea8ed63df412da9'],
      [
        'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789',
        '043f8582f241db351ce627e153e7f0e4',
      ],
      ['1234567890'.repeat(8), 'e33b4ddc9c38f2199c3e7b164fcc0536'],
    ];
    for (const [input, digest] of CASES) {
      assert.equal(
        ntlm.md4(Buffer.from(input, 'latin1')).toString('hex'),
        digest,
        JSON.stringify(input),
      );
    }
  });

  // The worked example's client blob: version 1.1, zero time, client challenge 0xaa * 8, and the
  // target information NetBIOS domain "Domain", NetBIOS computer "Server".
  const exampleBlob = Buffer.concat([
    hex('0101000000000000 0000000000000000 aaaaaaaaaaaaaaaa 00000000'),
    hex('02000c00 44006f006d00610069006e00 01000c00 530065007200760065007200 00000000'),
    Buffer.alloc(4),
  ]);
  const exampleChallenge = hex('0123456789abcdef');
  const exampleProof = hex('68cd0ab851e51c96aabc927bebef6a1c');

  test('NTLMv2 worked example: NT hash, NTLMv2 hash, NTProofStr of User, Domain, Password', () => {
    assert.equal(ntlm.ntHash('Password').toString('hex'), 'a4f49c406510bdcab6824ee7c30fd852');
    const key = ntlm.ntlmv2Hash('Password', 'User', 'Domain');
    assert.equal(key.toString('hex'), '0c868a403bfd7a93a3001ef22ef02e3f');
    assert.deepEqual(ntlm.ntProofStr(key, exampleChallenge, exampleBlob), exampleProof);
  });

  test("an authenticate message carrying the example's response verifies by its own names", () => {
    // Type 3 in Unicode: the five fields, then flags, then the payload in field order.
    const authenticate = ({ domain, user, nt = Buffer.concat([exampleProof, exampleBlob]) }) => {
      const payload = [
        Buffer.alloc(24),
        nt,
        Buffer.from(domain, 'utf16le'),
        Buffer.from(user, 'utf16le'),
        Buffer.from('COMPUTER', 'utf16le'),
        Buffer.alloc(0),
      ];
      const header = Buffer.alloc(64);
      Buffer.from('NTLMSSP\0', 'latin1').copy(header);
      header.writeUInt32LE(3, 8);
      let offset = header.length;
      payload.forEach((data, i) => {
        header.writeUInt16LE(data.length, 12 + i * 8);
        header.writeUInt16LE(data.length, 14 + i * 8);
        header.writeUInt32LE(offset, 16 + i * 8);
        offset += data.length;
      });
      header.writeUInt32LE(
        ntlm.Flags.UNICODE | ntlm.Flags.NTLM | ntlm.Flags.EXTENDED_SESSIONSECURITY,
        60,
      );
      return Buffer.concat([header, ...payload]);
    };
    // The user name counts in any case, the domain only as the response was made with.
    const CASES = [
      ['the example itself', { domain: 'Domain', user: 'User' }, 'Password', true],
      ['the user name upper-cased', { domain: 'Domain', user: 'USER' }, 'Password', true],
      ['the domain upper-cased', { domain: 'DOMAIN', user: 'User' }, 'Password', false],
      ['the password in lower case', { domain: 'Domain', user: 'User' }, 'password', false],
      // A 24-byte answer is NTLMv1's, which this server never accepts.
      [
        'an NTLMv1 response',
        { domain: 'Domain', user: 'User', nt: Buffer.alloc(24, 0x11) },
        'Password',
        false,
      ],
    ];
    for (const [label, fields, password, valid] of CASES) {
      const result = ntlm.verifyAuthenticate(authenticate(fields), {
        serverChallenge: exampleChallenge,
        password,
      });
      assert.equal(result.valid, valid, label);
      assert.equal(result.user, fields.user, label);
      assert.equal(result.workstation, 'COMPUTER', label);
    }
    const example = ntlm.verifyAuthenticate(authenticate({ domain: 'Domain', user: 'User' }), {
      serverChallenge: exampleChallenge,
      password: 'Password',
    });
    assert.equal(example.clientTargetInfo.get(ntlm.AvId.NB_COMPUTER).toString('utf16le'), 'Server');
  });

  test('malformed messages are refused with a clear error', () => {
    const type1 = Buffer.concat([Buffer.from('NTLMSSP\0', 'latin1'), hex('01000000 07820888')]);
    const { message } = ntlm.makeChallenge(type1);
    const outside = Buffer.from(message);
    outside.writeUInt32LE(message.length, 44); // the target information's offset
    const CASES = [
      [
        () => ntlm.parseNegotiate(Buffer.from('NTLMSSQ\0\x01\0\0\0\0\0\0\0', 'latin1')),
        /no NTLMSSP signature/,
      ],
      [() => ntlm.parseNegotiate(message), /type 2 where type 1/],
      [() => ntlm.parseAuthenticate(type1), /type 1 where type 3/],
      [
        () =>
          ntlm.parseAuthenticate(
            Buffer.concat([message.subarray(0, 8), hex('03000000'), Buffer.alloc(60, 0xff)]),
          ),
        /points outside the message/,
      ],
    ];
    for (const [call, error] of CASES) assert.throws(call, error);
  });
});

// Runs the test program: its first leg, then the challenge that answer() makes of it, then its
// second leg.
async function twoLegs(args, answer) {
  const child = await spawnStarted(PROGRAM, args, { windowsHide: true });
  return new Promise((resolve, reject) => {
    let stdout = '';
    let stderr = '';
    const legs = [];
    child.stderr.on('data', (chunk) => {
      stderr += chunk;
    });
    child.stdout.setEncoding('utf8').on('data', (chunk) => {
      stdout += chunk;
      let end;
      while ((end = stdout.indexOf('\n')) >= 0) {
        const leg = JSON.parse(stdout.slice(0, end));
        stdout = stdout.slice(end + 1);
        legs.push({ ...leg, at: Date.now() });
        if (legs.length === 1) {
          if (leg.status === SEC_I_CONTINUE_NEEDED)
            child.stdin.write(`${answer(Buffer.from(leg.token, 'base64'))}\n`);
          child.stdin.end();
        }
      }
    });
    child.on('error', reject);
    child.on('exit', (code) => {
      if (code !== 0) reject(new Error(`sspi_ntlm_legs exited with ${code}: ${stderr}`));
      else resolve(legs);
    });
  });
}

describe('NTLM with explicit credentials through SSPI', {
  skip: windowsOnly || (!PROGRAM && 'sspi_ntlm_legs.exe is not built (npm run build:windows)'),
}, () => {
  // Short passwords: Wine's NTLM fails on long ones.
  const USER = 'alice';
  const DOMAIN = 'EXAMPLE';
  const PASSWORD = 'S3cret';
  const TARGET = 'HTTP/proxy.example.com';

  test("the library's first leg is a type 1 that the helper answers with a type 2", async () => {
    const addon = require('../helpers/addon');
    const { result } = await requestToken(addon, {
      spn: TARGET,
      username: USER,
      password: PASSWORD,
      domain: DOMAIN,
    });
    assert.equal(result.error, '');
    assert.equal(result.more, true);
    const type1 = tokenBytes(result.data);
    const { flags } = ntlm.parseNegotiate(type1);
    assert.ok(flags & ntlm.Flags.UNICODE, `flags 0x${flags.toString(16)}`);
    const challenge = ntlm.makeChallenge(type1, { serverChallenge: hex('0123456789abcdef') });
    const granted = challenge.message.readUInt32LE(20);
    for (const flag of ['EXTENDED_SESSIONSECURITY', 'TARGET_INFO', 'NTLM', 'UNICODE']) {
      assert.ok(granted & ntlm.Flags[flag], flag);
    }
    assert.deepEqual(challenge.message.subarray(24, 32), hex('0123456789abcdef'));
    // The target information as a client finds it: through the message's own length and offset.
    const { message } = challenge;
    const at = message.readUInt32LE(44);
    const info = ntlm.parseAvPairs(message.subarray(at, at + message.readUInt16LE(40)));
    assert.equal(info.get(ntlm.AvId.NB_DOMAIN).toString('utf16le'), 'TESTDOMAIN');
    assert.equal(info.get(ntlm.AvId.NB_COMPUTER).toString('utf16le'), 'TESTSERVER');
  });

  test("the type 3 to the helper's type 2 verifies for the right password only", async (t) => {
    let challenge;
    const started = Date.now();
    const legs = await twoLegs([USER, DOMAIN, PASSWORD, TARGET], (type1) => {
      challenge = ntlm.makeChallenge(type1, { computer: 'PROXY01' });
      return challenge.message.toString('base64');
    });
    assert.equal(legs.length, 2, JSON.stringify(legs));
    assert.equal(legs[0].status, SEC_I_CONTINUE_NEEDED);
    assert.ok(legs[1].status >= 0, `second leg status ${legs[1].status}`);
    t.diagnostic(`leg one ${legs[0].at - started} ms, leg two ${legs[1].at - legs[0].at} ms`);
    const type3 = Buffer.from(legs[1].token, 'base64');

    const right = ntlm.verifyAuthenticate(type3, {
      serverChallenge: challenge.serverChallenge,
      password: PASSWORD,
    });
    assert.equal(right.reason, '');
    assert.equal(right.valid, true);
    assert.equal(right.user, USER);
    assert.equal(right.domain, DOMAIN);
    // The client's blob carries the server's own names back.
    assert.equal(right.clientTargetInfo.get(ntlm.AvId.NB_COMPUTER).toString('utf16le'), 'PROXY01');

    const CASES = [
      [
        'a wrong password',
        { serverChallenge: challenge.serverChallenge, password: `${PASSWORD}x` },
      ],
      [
        'the password in another case',
        { serverChallenge: challenge.serverChallenge, password: PASSWORD.toLowerCase() },
      ],
      ['another server challenge', { serverChallenge: crypto.randomBytes(8), password: PASSWORD }],
    ];
    for (const [label, expected] of CASES) {
      const wrong = ntlm.verifyAuthenticate(type3, expected);
      assert.equal(wrong.valid, false, label);
      assert.match(wrong.reason, /does not match the password/, label);
    }
  });
});
