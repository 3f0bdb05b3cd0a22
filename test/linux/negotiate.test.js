'use strict';

// Negotiate tokens from real security packages: the host library over MIT Kerberos's GSSAPI, and
// the Windows library in node.exe under Wine (Wine's SSPI, with winbind's ntlm_auth for NTLM).
// Each group sets up its own Kerberos realm on 127.0.0.1; every request runs in a child process
// so that it sees only the Kerberos environment the test gives it.
const { describe, test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { usingRealm, missingPrograms } = require('../helpers/kerberos-realm');
const { ACQUIRE, INITIALIZE, tokenBytes } = require('../helpers/negotiate');
const { ADDON, createWinePrefix, runNodeInWine, toWindowsPath } = require('../../scripts/wine-env');

const FIXTURE = path.join(__dirname, '..', 'fixtures', 'negotiate-token.js');
const SEC_E_NO_CREDENTIALS = -2146893042;
const SEC_E_LOGON_DENIED = -2146893044;
// DER: an [APPLICATION 0] token whose first element is the mechanism's object identifier.
const SPNEGO_OID = Buffer.from('06062b0601050502', 'hex');
const KERBEROS_OID = Buffer.from('06092a864886f712010202', 'hex');

const missing = missingPrograms();
const noRealm = missing.length
  ? `Kerberos packages absent (${missing.join(', ')}): ` +
    'apt-get install krb5-kdc krb5-admin-server krb5-user'
  : false;

function onPath(program, searchPath = process.env.PATH || '') {
  return searchPath.split(':').some((dir) => dir && fs.existsSync(path.join(dir, program)));
}

function parseResult(output) {
  const printed = JSON.parse(output.trim().split('\n').pop());
  assert.equal(printed.calls, 1, output);
  return { data: printed.data, error: printed.error, more: printed.more };
}

describe('host library over GSSAPI with a local realm', { skip: noRealm }, () => {
  const state = usingRealm();
  const request = (descriptor, env = {}) => {
    const run = spawnSync(process.execPath, [FIXTURE, JSON.stringify(descriptor)], {
      encoding: 'utf8',
      timeout: 60000,
      env: { ...process.env, ...state.realm.env, ...env, PROXY_RESOLVER_ADDON: '' },
    });
    assert.equal(run.status, 0, run.stderr);
    return parseResult(run.stdout);
  };
  const service = () => `HTTP/${state.realm.serviceHost}`;

  test('without a ticket: no credentials', () => {
    assert.deepEqual(request({ spn: service() }, { KRB5CCNAME: state.emptyCache }), {
      data: '',
      error: `${INITIALIZE}${SEC_E_NO_CREDENTIALS}\n`,
      more: false,
    });
  });

  test('explicit credentials: a SPNEGO first leg without any ticket cache', () => {
    const { realm } = state;
    const result = request(
      {
        spn: service(),
        username: realm.user,
        password: realm.password,
        domain: realm.realm.toLowerCase(),
      },
      { KRB5CCNAME: state.emptyCache },
    );
    assert.equal(result.error, '');
    assert.equal(result.more, true);
    assert.equal(tokenBytes(result.data)[0], 0x60);
  });

  test('explicit credentials that the realm refuses: logon denied', () => {
    const { realm } = state;
    const CASES = [
      ['wrong password', { username: realm.user, password: 'wrong', domain: realm.realm }],
      ['unknown user', { username: 'mallory', password: 'x', domain: realm.realm }],
    ];
    for (const [label, credentials] of CASES) {
      const result = request({ spn: service(), ...credentials }, { KRB5CCNAME: state.emptyCache });
      assert.deepEqual(
        result,
        { data: '', error: `${ACQUIRE}${SEC_E_LOGON_DENIED}\n`, more: false },
        label,
      );
    }
  });

  test('with a ticket: a SPNEGO NegTokenInit, and SPNEGO always asks for more', () => {
    state.realm.kinit();
    for (const spn of [service(), `${service()}:8080`, `${service()}@${state.realm.realm}`]) {
      const result = request({ spn });
      assert.equal(result.error, '', spn);
      assert.equal(result.more, true, spn);
      const token = tokenBytes(result.data);
      assert.equal(token[0], 0x60, spn);
      assert.ok(token.includes(SPNEGO_OID), spn);
    }
  });

  test('an unknown service principal: the initialize error', () => {
    state.realm.kinit();
    assert.deepEqual(request({ spn: 'HTTP/unknown.negotiate.test' }), {
      data: '',
      error: `${INITIALIZE}${SEC_E_NO_CREDENTIALS}\n`,
      more: false,
    });
  });
});

const noWine = !fs.existsSync(ADDON)
  ? 'no Windows library: run node scripts/build-windows.js'
  : !onPath('wine')
    ? 'wine is not installed'
    : false;

describe('Windows library under Wine', { skip: noWine }, () => {
  const state = usingRealm();
  let wine;
  before(() => {
    wine = createWinePrefix();
  });
  after(() => wine?.close());
  const request = async (descriptor, env = {}) => {
    const { code, output } = await runNodeInWine({
      prefix: wine,
      args: [toWindowsPath(FIXTURE), JSON.stringify(descriptor)],
      env: { ...(state.realm?.env ?? {}), ...env },
    });
    assert.equal(code, 0, output);
    return parseResult(output);
  };
  const service = () => `HTTP/${state.realm.serviceHost}`;

  test('explicit credentials with winbind: a raw NTLM first leg', {
    skip: !onPath('ntlm_auth') && 'winbind (ntlm_auth) is not installed',
  }, async () => {
    const result = await request(
      { spn: 'HTTP/proxy.example.com', username: 'alice', password: 'secret', domain: 'EXAMPLE' },
      { KRB5CCNAME: state.emptyCache },
    );
    assert.equal(result.error, '');
    assert.equal(result.more, true);
    assert.equal(tokenBytes(result.data).subarray(0, 8).toString('latin1'), 'NTLMSSP\0');
  });

  test('explicit credentials without ntlm_auth on the PATH: the acquire error', async (t) => {
    // Only the two Wine launchers: winbind's helper cannot be found.
    const bare = fs.mkdtempSync(path.join(os.tmpdir(), 'proxy-resolver-bare-path-'));
    t.after(() => fs.rmSync(bare, { recursive: true, force: true }));
    for (const program of ['wine', 'wineserver']) {
      const found = (process.env.PATH || '')
        .split(':')
        .map((dir) => path.join(dir, program))
        .find((candidate) => fs.existsSync(candidate));
      fs.symlinkSync(found, path.join(bare, program));
    }
    const result = await request(
      { spn: 'HTTP/proxy.example.com', username: 'alice', password: 'secret', domain: 'EXAMPLE' },
      { PATH: bare, KRB5CCNAME: state.emptyCache },
    );
    assert.match(result.error, new RegExp(`^${ACQUIRE}-\\d+\\n$`));
    assert.equal(result.data, '');
  });

  test('the signed-in user without a ticket: no credentials', { skip: noRealm }, async () => {
    assert.deepEqual(await request({ spn: service() }, { KRB5CCNAME: state.emptyCache }), {
      data: '',
      error: `${INITIALIZE}${SEC_E_NO_CREDENTIALS}\n`,
      more: false,
    });
  });

  test('the signed-in user with a ticket: a raw Kerberos token, complete at once', {
    skip: noRealm,
  }, async () => {
    state.realm.kinit();
    const result = await request({ spn: service() });
    assert.equal(result.error, '');
    assert.equal(result.more, false);
    const token = tokenBytes(result.data);
    assert.equal(token[0], 0x60);
    assert.ok(token.includes(KERBEROS_OID));
  });

  test('an unknown service principal: the initialize error', { skip: noRealm }, async () => {
    state.realm.kinit();
    assert.deepEqual(await request({ spn: 'HTTP/unknown.negotiate.test' }), {
      data: '',
      error: `${INITIALIZE}${SEC_E_NO_CREDENTIALS}\n`,
      more: false,
    });
  });
});
