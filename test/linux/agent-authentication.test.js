'use strict';

// The agent authenticating with a proxy on loopback, on the connection that then carries the
// requests: NTLM (the tokens from GSSAPI's NTLM mechanism) with a proxy that checks them with the
// tests' own NTLMv2 verifier, Kerberos Negotiate with squid's Kerberos helper against a realm of
// our own, Basic written in the proxy variable's URL with squid's NCSA helper. Each peer is
// first proved with curl, so that a failure points at the agent.
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { createAgent } = require('../../lib/agent');
const {
  startSquid,
  startOrigins,
  missingSquid,
  certificateFor,
} = require('../helpers/squid-proxy');
const { startNtlmProxy } = require('../helpers/ntlm-proxy');
const { usingRealm, missingPrograms } = require('../helpers/kerberos-realm');
const { send } = require('../helpers/agent-requests');
const { curl: curlWith } = require('../helpers/curl');

// Kerberos's variables are this process's own.
const curl = (args) => curlWith(args, process.env);

const noCurl = spawnSync('curl', ['--version']).status === 0 ? false : 'curl is not installed';
const missing = missingSquid({ negotiate: true, basic: true });
const noSquid = missing.length ? `squid is not installed (${missing.join(', ')})` : false;
const NTLM_MECHANISM = '/usr/lib/x86_64-linux-gnu/gssntlmssp/gssntlmssp.so';
const noNtlm = fs.existsSync(NTLM_MECHANISM) ? false : 'gss-ntlmssp is not installed';
const noRealm = missingPrograms().length ? 'the Kerberos packages are absent' : false;

const PROXY_VARIABLES = ['http_proxy', 'https_proxy', 'HTTP_PROXY', 'HTTPS_PROXY', 'all_proxy'];
const saved = { ...process.env };

// process.env itself, not a copy, is what the library reads.
function restoreEnvironment() {
  for (const name of Object.keys(process.env)) if (!(name in saved)) delete process.env[name];
  Object.assign(process.env, saved);
}

function useProxy(url) {
  for (const name of [...PROXY_VARIABLES, 'no_proxy', 'NO_PROXY', 'ALL_PROXY']) {
    delete process.env[name];
  }
  process.env.http_proxy = url;
  process.env.https_proxy = url;
}

// Requests to each origin, in turn, through one agent: their answers, and how many connections
// each kind came on.
async function sendEach(agent, origins, count = 3) {
  const answers = [];
  const connections = {};
  for (const url of [origins.httpUrl, origins.httpsUrl]) {
    const ports = new Set();
    for (let n = 0; n < count; n += 1) {
      const answer = await send(`${url}?${n}`, { agent, ca: origins.ca });
      answers.push(answer);
      ports.add(answer.localPort);
    }
    connections[url.slice(0, url.indexOf(':'))] = ports.size;
  }
  return { answers, connections };
}

const allowed = (lines, user) => lines.filter((line) => /\/200 /.test(line) && line.includes(user));
const denied = (lines) => lines.filter((line) => line.includes('TCP_DENIED/407'));

describe('NTLM with a verifying proxy, Basic with squid; curl as the reference client', {
  skip: noCurl || noSquid || noNtlm,
}, () => {
  let origins;
  let ntlm;
  let basicOnly;
  let secureBasic;
  const proxyCert = certificateFor(['DNS:localhost']);
  const agents = [];
  const agentWith = (options) => {
    const agent = createAgent(options);
    agents.push(agent);
    return agent;
  };
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'proxy-resolver-ntlm-user-'));
  const userFile = path.join(dir, 'users');

  before(async () => {
    origins = await startOrigins();
    ntlm = await startNtlmProxy('pw');
    basicOnly = await startSquid(null, { basic: { 'bob@corp': 'p@ss w:rd' } });
    secureBasic = await startSquid(null, { basic: { dan: 'pw' }, tls: proxyCert });
    // gss-ntlmssp's signed-in user, as winbind would give one on a domain member.
    fs.writeFileSync(userFile, 'SIGNEDIN:carol:pw\n');
  });
  after(async () => {
    for (const agent of agents) agent.destroy();
    restoreEnvironment();
    await Promise.all([origins, ntlm, basicOnly, secureBasic].map((peer) => peer?.close()));
    fs.rmSync(dir, { recursive: true, force: true });
  });

  it('curl reaches both origins with NTLM and with Basic; a wrong NTLM password: 407', async () => {
    const ntlmArgs = ['-x', ntlm.url, '--proxy-ntlm', '--proxy-user'];
    const plain = await curl([...ntlmArgs, 'CORP\\alice:pw', origins.httpUrl]);
    assert.equal(plain.out, 'proxied as CORP\\alice', plain.err);
    const tunnelled = ['--cacert', origins.caFile, origins.httpsUrl];
    const secure = await curl([...ntlmArgs, 'CORP\\alice:pw', ...tunnelled]);
    assert.equal(secure.out, 'secure origin: GET /secure', secure.err);
    const wrong = await curl([
      ...ntlmArgs,
      'CORP\\alice:no',
      '-w',
      '%{http_code}',
      origins.httpUrl,
    ]);
    assert.equal(wrong.out, '407');
    const basicArgs = ['-x', basicOnly.url, '--proxy-basic', '--proxy-user', 'bob@corp:p@ss w:rd'];
    assert.equal((await curl([...basicArgs, origins.httpUrl])).out, 'plain origin: GET /plain');
    assert.equal((await curl([...basicArgs, ...tunnelled])).out, 'secure origin: GET /secure');
  });

  it('NTLM before Basic, on one connection per kind, kept for later requests', async () => {
    useProxy(ntlm.url);
    const asked = [];
    const agent = agentWith({
      credentials: (proxy) => {
        asked.push(proxy);
        return { username: 'alice', password: 'pw', domain: 'CORP' };
      },
    });
    const start = { connections: ntlm.connections(), requests: ntlm.requests.length };
    const { answers, connections } = await sendEach(agent, origins);
    assert.deepEqual(
      answers.map(({ body }) => body.replace(/\?\d/, '')),
      [...Array(3).fill('proxied as CORP\\alice'), ...Array(3).fill('secure origin: GET /secure')],
    );
    assert.deepEqual(connections, { http: 1, https: 1 });
    assert.equal(ntlm.connections(), start.connections + 2);
    // Each connection: the request without credentials and NTLM's two legs, then the requests.
    assert.equal(ntlm.requests.length, start.requests + 3 + 2 + 3);
    assert.equal(asked.length, 1);
  });

  it('NTLM as the signed-in user; a wrong password: one 407 after NTLM and Basic', async () => {
    useProxy(ntlm.url);
    process.env.NTLM_USER_FILE = userFile;
    const signedIn = agentWith();
    assert.equal(
      (await send(origins.httpUrl, { agent: signedIn })).body,
      'proxied as SIGNEDIN\\carol',
    );
    const tunnelled = await send(origins.httpsUrl, { agent: signedIn, ca: origins.ca });
    assert.equal(tunnelled.statusCode, 200);

    const wrong = agentWith({ credentials: () => ({ username: 'alice', password: 'no' }) });
    const sent = ntlm.requests.length;
    assert.equal((await send(origins.httpUrl, { agent: wrong })).statusCode, 407);
    const refused = await send(origins.httpsUrl, { agent: wrong, ca: origins.ca }).catch((e) => e);
    assert.equal(refused.code, 'ERR_PROXY_RESOLVER_TUNNEL_REFUSED');
    assert.equal(refused.statusCode, 407);
    // Each: without credentials, NTLM's two legs, Basic once.
    assert.equal(ntlm.requests.length, sent + 8);
  });

  it("Basic from the proxy variable's URL, percent-decoded; a wrong one: one 407", async () => {
    const user = encodeURIComponent('bob@corp');
    useProxy(basicOnly.url.replace('//', `//${user}:${encodeURIComponent('p@ss w:rd')}@`));
    const agent = agentWith();
    const { answers, connections } = await sendEach(agent, origins);
    assert.ok(answers.every(({ statusCode }) => statusCode === 200));
    assert.deepEqual(connections, { http: 1, https: 1 });

    useProxy(basicOnly.url.replace('//', `//${user}:wrong@`));
    const wrong = agentWith();
    const logged = basicOnly.accessLog().length;
    const answer = await send(origins.httpUrl, { agent: wrong });
    assert.equal(answer.statusCode, 407);
    const refused = await send(origins.httpsUrl, { agent: wrong, ca: origins.ca }).catch((e) => e);
    assert.equal(refused.code, 'ERR_PROXY_RESOLVER_TUNNEL_REFUSED');
    assert.equal(refused.statusCode, 407);
    assert.ok(!`${refused.message}${JSON.stringify(refused)}`.includes('wrong'));
    const lines = await basicOnly.loggedAfter(logged, (line) => line.includes(' CONNECT '));
    // Each request: once without credentials, once with Basic, and no more.
    assert.equal(denied(lines).length, 4, lines.join('\n'));
  });

  it('Basic to an HTTPS proxy, over its TLS', async () => {
    const pem = path.join(dir, 'proxy.pem');
    fs.writeFileSync(pem, proxyCert.cert);
    const args = ['-x', secureBasic.url, '--proxy-cacert', pem, '--proxy-user', 'dan:pw'];
    assert.equal((await curl([...args, origins.httpUrl])).out, 'plain origin: GET /plain');
    useProxy(secureBasic.url);
    const agent = agentWith({
      ca: proxyCert.cert,
      credentials: () => ({ username: 'dan', password: 'pw' }),
    });
    const { answers, connections } = await sendEach(agent, origins, 2);
    assert.ok(answers.every(({ statusCode }) => statusCode === 200));
    assert.deepEqual(connections, { http: 1, https: 1 });
  });
});

describe('Kerberos Negotiate with squid, curl as the reference client', {
  skip: noCurl || noSquid || noRealm,
}, () => {
  const state = usingRealm();
  let origins;
  let squid;
  const agents = [];
  const agentWith = (options) => {
    const agent = createAgent(options);
    agents.push(agent);
    return agent;
  };

  before(async () => {
    origins = await startOrigins();
    squid = await startSquid(state.realm);
    Object.assign(process.env, state.realm.env);
    useProxy(squid.url);
  });
  after(async () => {
    for (const agent of agents) agent.destroy();
    restoreEnvironment();
    await Promise.all([origins, squid].map((peer) => peer?.close()));
  });

  const principal = () => `${state.realm.user}@${state.realm.realm}`;

  it('curl --proxy-negotiate reaches both origins with a ticket', async () => {
    state.realm.kinit();
    const args = ['-x', squid.url, '--proxy-negotiate', '--proxy-user', ':'];
    const plain = await curl([...args, origins.httpUrl]);
    assert.equal(plain.out, 'plain origin: GET /plain', plain.err);
    const secure = await curl([...args, '--cacert', origins.caFile, origins.httpsUrl]);
    assert.equal(secure.out, 'secure origin: GET /secure', secure.err);
  });

  it("the signed-in user's ticket, on one kept connection per kind", async () => {
    state.realm.kinit();
    const agent = agentWith();
    const logged = squid.accessLog().length;
    const { answers, connections } = await sendEach(agent, origins);
    assert.ok(answers.every(({ statusCode }) => statusCode === 200));
    assert.deepEqual(connections, { http: 1, https: 1 });
    agent.destroy();
    // A CONNECT's line is written once its tunnel has closed.
    const tunnelled = (line) => line.includes(' CONNECT ') && line.includes(principal());
    const lines = await squid.loggedAfter(logged, tunnelled);
    assert.equal(allowed(lines, principal()).length, 4, lines.join('\n'));
  });

  it('an identity given, with no ticket; a wrong password or none: the 407', async () => {
    process.env.KRB5CCNAME = state.emptyCache;
    try {
      const { user, password } = state.realm;
      const given = agentWith({ credentials: () => ({ username: user, password }) });
      assert.equal((await send(origins.httpUrl, { agent: given })).statusCode, 200);
      assert.equal(
        (await send(origins.httpsUrl, { agent: given, ca: origins.ca })).statusCode,
        200,
      );
      for (const credentials of [() => ({ username: user, password: 'not it' }), undefined]) {
        const agent = agentWith({ credentials });
        assert.equal((await send(origins.httpUrl, { agent })).statusCode, 407);
        const refused = await send(origins.httpsUrl, { agent, ca: origins.ca }).catch((e) => e);
        assert.equal(refused.statusCode, 407);
        assert.match(refused.headers['proxy-authenticate'], /^Negotiate/);
      }
    } finally {
      process.env.KRB5CCNAME = state.realm.env.KRB5CCNAME;
    }
  });
});
