'use strict';
// The server's side of NTLM for the tests: a challenge (type 2) made for a client's negotiate
// message (type 1), and a check of the client's authenticate message (type 3) against a known
// password by its NTLMv2 response. MD4 is written here: Node's OpenSSL offers none by default.
//
//   const { message, serverChallenge } = makeChallenge(type1);
//   verifyAuthenticate(type3, { serverChallenge, password })   // { valid, user, domain, ... }

const crypto = require('node:crypto');

const SIGNATURE = Buffer.from('NTLMSSP\0', 'latin1');
const Flags = Object.freeze({
  UNICODE: 0x00000001,
  OEM: 0x00000002,
  REQUEST_TARGET: 0x00000004,
  SIGN: 0x00000010,
  SEAL: 0x00000020,
  NTLM: 0x00000200,
  ALWAYS_SIGN: 0x00008000,
  TARGET_TYPE_DOMAIN: 0x00010000,
  EXTENDED_SESSIONSECURITY: 0x00080000,
  TARGET_INFO: 0x00800000,
  VERSION: 0x02000000,
  NEGOTIATE_128: 0x20000000,
  KEY_EXCH: 0x40000000,
  NEGOTIATE_56: 0x80000000,
});
// Requested by a client, granted by this server when asked for.
const GRANTABLE =
  Flags.SIGN |
  Flags.SEAL |
  Flags.ALWAYS_SIGN |
  Flags.NEGOTIATE_128 |
  Flags.NEGOTIATE_56 |
  Flags.KEY_EXCH |
  Flags.VERSION;
const AvId = Object.freeze({
  EOL: 0,
  NB_COMPUTER: 1,
  NB_DOMAIN: 2,
  DNS_COMPUTER: 3,
  DNS_DOMAIN: 4,
  TIMESTAMP: 7,
});

// MD4 (RFC 1320), on 32-bit words little-endian.
function md4(input) {
  const length = input.length;
  const padded = Buffer.alloc((((length + 8) >> 6) + 1) * 64);
  input.copy(padded);
  padded[length] = 0x80;
  padded.writeUInt32LE((length * 8) >>> 0, padded.length - 8);
  padded.writeUInt32LE(Math.floor(length / 0x20000000), padded.length - 4);

  const rotl = (x, n) => ((x << n) | (x >>> (32 - n))) >>> 0;
  const rounds = [
    {
      f: (x, y, z) => (x & y) | (~x & z),
      add: 0,
      order: [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15],
      shifts: [3, 7, 11, 19],
    },
    {
      f: (x, y, z) => (x & y) | (x & z) | (y & z),
      add: 0x5a827999,
      order: [0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15],
      shifts: [3, 5, 9, 13],
    },
    {
      f: (x, y, z) => x ^ y ^ z,
      add: 0x6ed9eba1,
      order: [0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15],
      shifts: [3, 9, 11, 15],
    },
  ];
  const state = [0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476];
  for (let block = 0; block < padded.length; block += 64) {
    const words = Array.from({ length: 16 }, (_, i) => padded.readUInt32LE(block + i * 4));
    const v = [...state];
    for (const { f, add, order, shifts } of rounds) {
      order.forEach((k, step) => {
        // Each step updates a, d, c, b in turn, each from the other three.
        const target = (4 - (step % 4)) % 4;
        const [b, c, d] = [1, 2, 3].map((offset) => v[(target + offset) % 4]);
        v[target] = rotl((v[target] + f(b, c, d) + words[k] + add) >>> 0, shifts[step % 4]);
      });
    }
    for (let i = 0; i < 4; i++) state[i] = (state[i] + v[i]) >>> 0;
  }
  const digest = Buffer.alloc(16);
  state.forEach((word, i) => digest.writeUInt32LE(word, i * 4));
  return digest;
}

const utf16 = (text) => Buffer.from(text, 'utf16le');
const hmacMd5 = (key, ...parts) =>
  crypto.createHmac('md5', key).update(Buffer.concat(parts)).digest();
const ntHash = (password) => md4(utf16(password));
// The NTLMv2 response key: user name upper-cased, domain as the client sent it.
const ntlmv2Hash = (password, user, domain) =>
  hmacMd5(ntHash(password), utf16(user.toUpperCase() + domain));
const ntProofStr = (responseKey, serverChallenge, blob) =>
  hmacMd5(responseKey, serverChallenge, blob);

function checkHeader(message, type) {
  if (
    !Buffer.isBuffer(message) ||
    message.length < 12 ||
    !message.subarray(0, 8).equals(SIGNATURE)
  ) {
    throw new Error('not an NTLM message (no NTLMSSP signature)');
  }
  const found = message.readUInt32LE(8);
  if (found !== type)
    throw new Error(`NTLM message of type ${found} where type ${type} was expected`);
}

// A length, allocated length and offset triple, checked against the message's bounds.
function field(message, at) {
  if (at + 8 > message.length) throw new Error(`NTLM message too short for the field at ${at}`);
  const length = message.readUInt16LE(at);
  const offset = message.readUInt32LE(at + 4);
  if (offset + length > message.length) {
    throw new Error(
      `NTLM field at ${at} points outside the message (${offset}+${length} > ${message.length})`,
    );
  }
  return message.subarray(offset, offset + length);
}

function parseNegotiate(message) {
  checkHeader(message, 1);
  if (message.length < 16) throw new Error('NTLM negotiate message too short');
  return { flags: message.readUInt32LE(12) };
}

function avPairs(pairs) {
  const parts = pairs.map(([id, value]) => {
    const header = Buffer.alloc(4);
    header.writeUInt16LE(id, 0);
    header.writeUInt16LE(value.length, 2);
    return Buffer.concat([header, value]);
  });
  return Buffer.concat([...parts, Buffer.alloc(4)]);
}

function parseAvPairs(data) {
  const pairs = new Map();
  for (let at = 0; at + 4 <= data.length; ) {
    const id = data.readUInt16LE(at);
    const length = data.readUInt16LE(at + 2);
    if (id === AvId.EOL) return pairs;
    if (at + 4 + length > data.length) break;
    pairs.set(id, data.subarray(at + 4, at + 4 + length));
    at += 4 + length;
  }
  throw new Error('target information without its end marker');
}

// Windows file time: 100 ns ticks since 1601-01-01.
function fileTime(date) {
  const ticks = BigInt(date.getTime()) * 10000n + 116444736000000000n;
  const bytes = Buffer.alloc(8);
  bytes.writeBigUInt64LE(ticks);
  return bytes;
}

function makeChallenge(
  negotiate,
  {
    serverChallenge = crypto.randomBytes(8),
    domain = 'TESTDOMAIN',
    computer = 'TESTSERVER',
    dnsDomain = 'testdomain.test',
    now = new Date(),
  } = {},
) {
  const requested = parseNegotiate(negotiate).flags;
  const unicode = (requested & Flags.UNICODE) !== 0;
  const flags =
    ((requested & GRANTABLE) |
      (unicode ? Flags.UNICODE : Flags.OEM) |
      Flags.REQUEST_TARGET |
      Flags.NTLM |
      Flags.TARGET_TYPE_DOMAIN |
      Flags.EXTENDED_SESSIONSECURITY |
      Flags.TARGET_INFO) >>>
    0;
  const targetName = unicode ? utf16(domain) : Buffer.from(domain.toUpperCase(), 'latin1');
  const targetInfo = avPairs([
    [AvId.NB_DOMAIN, utf16(domain)],
    [AvId.NB_COMPUTER, utf16(computer)],
    [AvId.DNS_DOMAIN, utf16(dnsDomain)],
    [AvId.DNS_COMPUTER, utf16(`${computer.toLowerCase()}.${dnsDomain}`)],
    [AvId.TIMESTAMP, fileTime(now)],
  ]);
  const header = Buffer.alloc(56);
  SIGNATURE.copy(header);
  header.writeUInt32LE(2, 8);
  const describe = (at, data, offset) => {
    header.writeUInt16LE(data.length, at);
    header.writeUInt16LE(data.length, at + 2);
    header.writeUInt32LE(offset, at + 4);
  };
  describe(12, targetName, header.length);
  header.writeUInt32LE(flags, 20);
  serverChallenge.copy(header, 24);
  describe(40, targetInfo, header.length + targetName.length);
  // Version: 10.0, build 19041, NTLM revision 15.
  Buffer.from([10, 0, 0x61, 0x4a, 0, 0, 0, 15]).copy(header, 48);
  return {
    message: Buffer.concat([header, targetName, targetInfo]),
    serverChallenge,
    flags,
    targetInfo,
  };
}

function parseAuthenticate(message) {
  checkHeader(message, 3);
  if (message.length < 64) throw new Error('NTLM authenticate message too short');
  const flags = message.readUInt32LE(60);
  const text = (data) => data.toString(flags & Flags.UNICODE ? 'utf16le' : 'latin1');
  return {
    flags,
    lmResponse: field(message, 12),
    ntResponse: field(message, 20),
    domain: text(field(message, 28)),
    user: text(field(message, 36)),
    workstation: text(field(message, 44)),
    sessionKey: field(message, 52),
  };
}

// Whether the authenticate message proves knowledge of the password for the server challenge
// that was sent. A response shorter than an NTLMv2 one (NTLMv1, anonymous) is never valid.
function verifyAuthenticate(message, { serverChallenge, password }) {
  const parsed = parseAuthenticate(message);
  const { ntResponse } = parsed;
  // 16 bytes of proof, then the client's blob: version 1.1, reserved, time, challenge, reserved.
  if (ntResponse.length < 16 + 28 || ntResponse[16] !== 1 || ntResponse[17] !== 1) {
    return { ...parsed, valid: false, reason: `no NTLMv2 response (${ntResponse.length} bytes)` };
  }
  const proof = ntResponse.subarray(0, 16);
  const blob = ntResponse.subarray(16);
  const expected = ntProofStr(
    ntlmv2Hash(password, parsed.user, parsed.domain),
    serverChallenge,
    blob,
  );
  const valid = crypto.timingSafeEqual(proof, expected);
  return {
    ...parsed,
    valid,
    reason: valid ? '' : 'the NTLMv2 proof does not match the password',
    clientTargetInfo: parseAvPairs(blob.subarray(28)),
  };
}

module.exports = {
  Flags,
  AvId,
  md4,
  ntHash,
  ntlmv2Hash,
  ntProofStr,
  parseNegotiate,
  parseAvPairs,
  makeChallenge,
  parseAuthenticate,
  verifyAuthenticate,
};
