'use strict';

// fetch through the dispatcher to the peers the agent's own tests prove with curl first (NTLM
// with the tests' verifier, Basic with squid's NCSA helper, Kerberos Negotiate with squid's
// Kerberos helper, SOCKS5 and SOCKS4 with microsocks and dante, a TLS-intercepting squid whose
// root only SSL_CERT_FILE holds), on the same helpers: an http: request authenticates on its
// connection as http.get's does, an https: one in its tunnel.
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const undici = require('undici');
const { createDispatcher } = require('../../lib/agent');
const { startSquid, startOrigins, missingSquid } = require('../helpers/squid-proxy');
const { startNtlmProxy } = require('../helpers/ntlm-proxy');
const { usingRealm, missingPrograms } = require('../helpers/kerberos-realm');
const { startMicrosocks, startDante, missingSocksServers } = require('../helpers/socks-servers');
const { companyRoot } = require('../helpers/company-root');

const missingAuth = missingSquid({ negotiate: true, basic: true });
const noSquid = missingAuth.length ? `squid is not installed (${missingAuth.join(', ')})` : false;
const noBump = missingSquid({ negotiate: false, bump: true }).length ? 'no ssl-bump squid' : false;
const NTLM_MECHANISM = '/usr/lib/x86_64-linux-gnu/gssntlmssp/gssntlmssp.so';
const noNtlm = fs.existsSync(NTLM_MECHANISM) ? false : 'gss-ntlmssp is not installed';
const noRealm = missingPrograms().length ? 'the Kerberos packages are absent' : false;
const missingSocks = missingSocksServers();
const noSocks = missingSocks.length ? `not installed: ${missingSocks.join(', ')}` : false;

const saved = { ...process.env };
// process.env itself, not a copy, is what the library reads.
function restoreEnvironment() {
  for (const name of Object.keys(process.env)) if (!(name in saved)) delete process.env[name];
  Object.assign(process.env, saved);
}

function useProxy(url, more = {}) {
  for (const name of ['http_proxy', 'https_proxy', 'HTTP_PROXY', 'HTTPS_PROXY', 'all_proxy']) {
    delete process.env[name];
  }
  for (const name of ['ALL_PROXY', 'no_proxy', 'NO_PROXY']) delete process.env[name];
  Object.assign(process.env, { http_proxy: url, https_proxy: url, ...more });
}

// Dispatchers made under the variables of the moment, destroyed after the suite.
function dispatchers() {
  const made = [];
  return {
    with: (options) => {
      const dispatcher = createDispatcher(options);
      made.push(dispatcher);
      return dispatcher;
    },
    destroy: () => Promise.all(made.map((dispatcher) => dispatcher.destroy())),
  };
}

// fetch read whole; a failure answers its cause, as fetch's "fetch failed" wraps it.
async function get(url, options) {
  try {
    const response = await fetch(url, options);
    return { status: response.status, body: await response.text() };
  } catch (error) {
    return { error: error.cause ?? error };
  }
}

// undici's request() answers a 407 as it came, where fetch makes it a network error.
async function status(url, options) {
  const response = await undici.request(url, options);
  await response.body.dump();
  return response.statusCode;
}

const PLAIN = 'plain origin: GET /plain';
const SECURE = 'secure origin: GET /secure';

describe('fetch: NTLM with the verifying proxy, Basic with squid', {
  skip: noSquid || noNtlm,
}, () => {
  let origins;
  let ntlm;
  let basicOnly;
  const made = dispatchers();
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'proxy-resolver-fetch-ntlm-'));
  const userFile = path.join(dir, 'users');

  before(async () => {
    origins = await startOrigins();
    ntlm = await startNtlmProxy('pw');
    basicOnly = await startSquid(null, { basic: { 'bob@corp': 'p@ss w:rd' } });
    fs.writeFileSync(userFile, 'SIGNEDIN:carol:pw\n');
  });
  after(async () => {
    await made.destroy();
    restoreEnvironment();
    await Promise.all([origins, ntlm, basicOnly].map((peer) => peer?.close()));
    fs.rmSync(dir, { recursive: true, force: true });
  });

  it('NTLM on one kept connection; the tunnel too; a wrong password: one 407', async () => {
    useProxy(ntlm.url);
    const credentials = () => ({ username: 'alice', password: 'pw', domain: 'CORP' });
    const dispatcher = made.with({ credentials, ca: origins.ca });
    const start = { connections: ntlm.connections(), requests: ntlm.requests.length };
    for (let n = 0; n < 3; n += 1) {
      assert.deepEqual(await get(`${origins.httpUrl}?${n}`, { dispatcher }), {
        status: 200,
        body: 'proxied as CORP\\alice',
      });
    }
    assert.equal(ntlm.connections(), start.connections + 1);
    // The request without credentials, NTLM's two legs, then the two later requests.
    assert.equal(ntlm.requests.length, start.requests + 3 + 2);
    assert.equal((await get(origins.httpsUrl, { dispatcher })).body, SECURE);

    const wrong = made.with({ credentials: () => ({ ...credentials(), password: 'no' }) });
    const sent = ntlm.requests.length;
    assert.equal(await status(origins.httpUrl, { dispatcher: wrong }), 407);
    // Without credentials, NTLM's two legs, Basic once.
    assert.equal(ntlm.requests.length, sent + 4);
    const refused = await get(origins.httpsUrl, { dispatcher: wrong });
    assert.equal(refused.error.code, 'ERR_PROXY_RESOLVER_TUNNEL_REFUSED');
  });

  it('NTLM as the signed-in user', async () => {
    useProxy(ntlm.url, { NTLM_USER_FILE: userFile });
    const dispatcher = made.with();
    assert.equal((await get(origins.httpUrl, { dispatcher })).body, 'proxied as SIGNEDIN\\carol');
  });

  it("Basic from the proxy variable's URL after squid's 407; a wrong one: one 407", async () => {
    const user = encodeURIComponent('bob@corp');
    useProxy(basicOnly.url.replace('//', `//${user}:${encodeURIComponent('p@ss w:rd')}@`));
    const dispatcher = made.with({ ca: origins.ca });
    assert.deepEqual(await get(origins.httpUrl, { dispatcher }), { status: 200, body: PLAIN });
    assert.deepEqual(await get(origins.httpsUrl, { dispatcher }), { status: 200, body: SECURE });

    useProxy(basicOnly.url.replace('//', `//${user}:wrong@`));
    const wrong = made.with();
    const logged = basicOnly.accessLog().length;
    assert.equal(await status(origins.httpUrl, { dispatcher: wrong }), 407);
    // A request after it marks the end of its lines.
    await get(`${origins.httpUrl}?end`, { dispatcher });
    const lines = await basicOnly.loggedAfter(logged, (line) => line.includes('?end'));
    const denied = lines.filter((line) => line.includes('TCP_DENIED/407'));
    // Once without credentials, once with Basic, and no more.
    assert.equal(denied.length, 2, lines.join('\n'));
  });
});

describe('fetch: Kerberos Negotiate with squid', { skip: noSquid || noRealm }, () => {
  const state = usingRealm();
  let origins;
  let squid;
  const made = dispatchers();

  before(async () => {
    origins = await startOrigins();
    squid = await startSquid(state.realm);
    Object.assign(process.env, state.realm.env);
    useProxy(squid.url);
  });
  after(async () => {
    await made.destroy();
    restoreEnvironment();
    await Promise.all([origins, squid].map((peer) => peer?.close()));
  });

  it("the signed-in user's ticket: each request through, as that user", async () => {
    state.realm.kinit();
    const dispatcher = made.with({ ca: origins.ca });
    const logged = squid.accessLog().length;
    for (let n = 0; n < 3; n += 1) {
      assert.equal((await get(`${origins.httpUrl}?${n}`, { dispatcher })).body, `${PLAIN}?${n}`);
    }
    assert.equal((await get(origins.httpsUrl, { dispatcher })).body, SECURE);
    await dispatcher.destroy();
    const principal = `${state.realm.user}@${state.realm.realm}`;
    // A CONNECT's line is written once its tunnel has closed.
    const tunnelled = (line) => line.includes(' CONNECT ') && line.includes(principal);
    const lines = await squid.loggedAfter(logged, tunnelled);
    const allowed = lines.filter((line) => /\/200 /.test(line) && line.includes(principal));
    assert.equal(allowed.length, 4, lines.join('\n'));
  });

  it('an identity given, with no ticket; a wrong password or none: the 407', async () => {
    process.env.KRB5CCNAME = state.emptyCache;
    try {
      const { user, password } = state.realm;
      const given = made.with({ credentials: () => ({ username: user, password }) });
      assert.equal((await get(origins.httpUrl, { dispatcher: given })).body, PLAIN);
      for (const credentials of [() => ({ username: user, password: 'not it' }), undefined]) {
        const dispatcher = made.with({ credentials, ca: origins.ca });
        assert.equal(await status(origins.httpUrl, { dispatcher }), 407);
        const refused = await get(origins.httpsUrl, { dispatcher });
        assert.equal(refused.error.statusCode, 407);
      }
    } finally {
      process.env.KRB5CCNAME = state.realm.env.KRB5CCNAME;
    }
  });
});

describe('fetch through SOCKS servers', { skip: noSocks }, () => {
  const LOGIN = { username: 'sock user', password: 'p@ss word' };
  let origins;
  let microsocks;
  let guarded;
  let dante;
  const made = dispatchers();
  // By name, which only a proxy given the name (socks5h, 4a) resolves for us here.
  const named = (url) => url.replace('127.0.0.1', 'localhost');

  before(async () => {
    origins = await startOrigins();
    [microsocks, guarded, dante] = await Promise.all([
      startMicrosocks(),
      startMicrosocks(LOGIN),
      startDante(),
    ]);
  });
  after(async () => {
    await made.destroy();
    restoreEnvironment();
    await Promise.all([origins, microsocks, guarded, dante].map((peer) => peer?.close()));
  });

  it('http and https targets through each kind of SOCKS entry', async () => {
    // dante's SOCKS4 is given addresses, as it takes no names.
    const CASES = [
      [`socks5h://127.0.0.1:${microsocks.port}`, named, {}],
      [`socks5h://127.0.0.1:${guarded.port}`, named, { credentials: () => LOGIN }],
      [`socks5://127.0.0.1:${dante.port}`, named, {}],
      [`socks4://127.0.0.1:${dante.port}`, (url) => url, {}],
    ];
    for (const [proxyUrl, target, options] of CASES) {
      useProxy(proxyUrl);
      const dispatcher = made.with({ ca: origins.ca, ...options });
      assert.equal((await get(target(origins.httpUrl), { dispatcher })).body, PLAIN, proxyUrl);
      assert.equal((await get(target(origins.httpsUrl), { dispatcher })).body, SECURE, proxyUrl);
    }
    useProxy(`socks5h://127.0.0.1:${guarded.port}`);
    const refused = made.with({ credentials: () => ({ ...LOGIN, password: 'wrong' }) });
    const { error } = await get(named(origins.httpUrl), { dispatcher: refused });
    assert.equal(error.code, 'ERR_PROXY_RESOLVER_NO_ROUTE');
    assert.equal(error.attempts[0].error.code, 'ERR_PROXY_RESOLVER_SOCKS_AUTHENTICATION');
  });
});

describe('fetch through a TLS-intercepting squid whose root only SSL_CERT_FILE holds', {
  skip: noBump,
}, () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'proxy-resolver-fetch-interception-'));
  const emptyDir = fs.mkdtempSync(path.join(os.tmpdir(), 'proxy-resolver-no-certificates-'));
  const root = companyRoot(dir);
  const systemStore = path.join(dir, 'system-store.pem');
  const otherStore = path.join(dir, 'other-store.pem');
  let origins;
  let intercepting;
  const made = dispatchers();
  // By name: squid answers an IP literal's tunnel with no certificate of its own.
  const named = (url) => url.replace('127.0.0.1', 'localhost');

  before(async () => {
    origins = await startOrigins();
    fs.writeFileSync(systemStore, root.cert);
    fs.writeFileSync(otherStore, origins.ca);
    intercepting = await startSquid(null, {
      bump: { cert: root.cert, key: root.key, originCa: origins.ca },
    });
  });
  after(async () => {
    await made.destroy();
    restoreEnvironment();
    await Promise.all([origins, intercepting].map((peer) => peer?.close()));
    fs.rmSync(dir, { recursive: true, force: true });
    fs.rmSync(emptyDir, { recursive: true, force: true });
  });

  it('with the root in the system store, every check on; without it, the TLS error', async () => {
    const CASES = [
      [systemStore, { status: 200, body: SECURE }],
      [otherStore, 'SELF_SIGNED_CERT_IN_CHAIN'],
    ];
    for (const [store, expected] of CASES) {
      useProxy(intercepting.url, { SSL_CERT_FILE: store, SSL_CERT_DIR: emptyDir });
      const answer = await get(named(origins.httpsUrl), { dispatcher: made.with() });
      assert.deepEqual(typeof expected === 'string' ? answer.error.code : answer, expected, store);
    }
  });
});
