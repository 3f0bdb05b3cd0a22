'use strict';

// The agent's authentication with a proxy over the fake security package, and the http:
// request it sends again: which scheme it picks among those offered and those it can answer,
// how a conversation that cannot end ends, the pools of different identities, and the request
// that a proxy hung up on going to the next entry whole.
const test = require('node:test');
const assert = require('node:assert/strict');
const http = require('node:http');
const { Readable } = require('node:stream');
const { startScriptedProxy } = require('../helpers/scripted-proxy');
const { startAuthenticatingProxy, startEchoOrigin } = require('../helpers/authenticating-proxy');
const { startOrigins } = require('../helpers/squid-proxy');
const { startDeadProxies } = require('../helpers/dead-proxies');
const { startRecordingSocks } = require('../helpers/socks-servers');
const { send } = require('../helpers/agent-requests');
const {
  fake,
  changeSettings,
  agentFor: agentForFake,
  answerEntries,
} = require('../helpers/fake-agents');

// Answers to authentication legs take the fake's contexts a while.
const PATIENT = { timeouts: { connect: 2000, proxyAnswer: 2000 } };
const SEC_E_NO_CREDENTIALS = -2146893042;
const SEC_E_LOGON_DENIED = -2146893044;

const agentFor = (t, options = PATIENT) => agentForFake(t, options);

let origins;
let dead;
test.before(async () => {
  origins = await startOrigins();
  dead = await startDeadProxies();
});
test.after(() => Promise.all([origins.close(), dead.close()]));
test.beforeEach(() => fake.resetFakes());

// The scheme each kind of request went through, or its status and error code.
async function schemesThrough(agent) {
  const plain = await send(origins.httpUrl, { agent });
  const secure = await send(origins.httpsUrl, { agent, ca: origins.ca }).catch((e) => e);
  return [
    plain.statusCode === 200 ? plain.body : plain.statusCode,
    secure.statusCode === 200 ? 'tunnelled' : `${secure.code} ${secure.statusCode}`,
  ];
}

test('the scheme: Negotiate, then NTLM, then Basic, among those that can answer', async (t) => {
  const proxy = await startAuthenticatingProxy();
  t.after(() => proxy.close());
  const given = { credentials: () => ({ username: 'alice', password: 'pw' }) };
  const CASES = [
    { label: 'every package', script: {}, options: given, expected: 'through Negotiate' },
    {
      label: 'no Negotiate package',
      script: { missingPackage: 'Negotiate' },
      options: given,
      expected: 'through NTLM',
      packages: ['NTLM', 'NTLM'],
    },
    {
      label: 'no credentials for either package',
      script: { acquireStatus: SEC_E_NO_CREDENTIALS },
      options: given,
      expected: 'through Basic',
    },
    {
      label: 'nothing to answer with',
      script: { acquireStatus: SEC_E_NO_CREDENTIALS },
      options: {},
      expected: 407,
    },
  ];
  for (const { label, script, options, expected, packages } of CASES) {
    await t.test(label, async (sub) => {
      answerEntries(`PROXY 127.0.0.1:${proxy.port}`);
      fake.setNegotiateScript({ ...script, continueTokenLength: 24 });
      const agent = agentFor(sub, { ...PATIENT, ...options });
      const [plain, secure] = await schemesThrough(agent);
      assert.equal(plain, expected);
      const refused = 'ERR_PROXY_RESOLVER_TUNNEL_REFUSED 407';
      assert.equal(secure, expected === 407 ? refused : 'tunnelled');
      if (packages) {
        const acquired = fake
          .takeNegotiateCalls()
          .filter((call) => call.operation.startsWith('Acq'));
        // Each connection asked Negotiate first, then NTLM with the identity given.
        const ntlm = acquired.filter((call) => call.text.startsWith('NTLM'));
        assert.deepEqual(
          ntlm.map((call) => call.text),
          packages.map((name) => `${name}|alice||pw`),
        );
      }
    });
  }
});

test('a conversation that cannot end: too many legs; a 407 that closes: the answer', async (t) => {
  await t.test('the proxy asks for leg after leg', async (sub) => {
    const proxy = await startScriptedProxy(() => ({
      status: 407,
      headers: { 'Proxy-Authenticate': 'Negotiate bW9yZQ==' },
    }));
    sub.after(() => proxy.close());
    answerEntries(`PROXY 127.0.0.1:${proxy.port}`, 'DIRECT');
    fake.setNegotiateScript({ continueStatus: 0x00090312, continueTokenLength: 16 });
    const agent = agentFor(sub);
    for (const options of [{ agent }, { agent, ca: origins.ca }]) {
      const url = options.ca ? origins.httpsUrl : origins.httpUrl;
      await assert.rejects(send(url, options), { code: 'ERR_PROXY_RESOLVER_TOO_MANY_LEGS' });
    }
    // One leg without credentials and ten with them for each, and DIRECT never tried.
    assert.equal(proxy.requests.length, 22);
  });
  await t.test('the proxy closes after its 407', async (sub) => {
    const proxy = await startAuthenticatingProxy({ close: true });
    sub.after(() => proxy.close());
    answerEntries(`PROXY 127.0.0.1:${proxy.port}`);
    const agent = agentFor(sub);
    assert.deepEqual(await schemesThrough(agent), [407, 'ERR_PROXY_RESOLVER_TUNNEL_REFUSED 407']);
    assert.equal(proxy.requests.length, 2);
  });
  await t.test('a leg the package fails: the next scheme', async (sub) => {
    const proxy = await startAuthenticatingProxy();
    sub.after(() => proxy.close());
    answerEntries(`PROXY 127.0.0.1:${proxy.port}`);
    // Negotiate is missing; NTLM's second leg fails; Basic carries.
    fake.setNegotiateScript({ missingPackage: 'Negotiate', continueStatus: SEC_E_LOGON_DENIED });
    const agent = agentFor(sub, {
      ...PATIENT,
      credentials: () => ({ username: 'alice', password: 'pw' }),
    });
    assert.deepEqual(await schemesThrough(agent), ['through Basic', 'tunnelled']);
  });
});

test('different identities never share a socket; one identity keeps its socket', async (t) => {
  const proxy = await startScriptedProxy((request) =>
    /^Basic /.test(request.headers['proxy-authorization'] ?? '')
      ? { status: 200, body: `${request.connection}` }
      : { status: 407, headers: { 'Proxy-Authenticate': 'Basic realm="r"' } },
  );
  t.after(() => proxy.close());
  answerEntries(`PROXY 127.0.0.1:${proxy.port}`);
  let user = 'alice';
  const agent = agentFor(t, {
    ...PATIENT,
    credentials: () => ({ username: user, password: 'pw' }),
  });
  const first = await send(origins.httpUrl, { agent });
  assert.equal((await send(origins.httpUrl, { agent })).body, first.body);
  user = 'bob';
  await changeSettings();
  let later = first;
  for (let tries = 0; later.body === first.body && tries < 100; tries += 1) {
    await new Promise((resolve) => setTimeout(resolve, 10));
    later = await send(origins.httpUrl, { agent });
  }
  assert.notEqual(later.body, first.body);
  const bobs = proxy.requests.filter((request) =>
    request.headers['proxy-authorization']?.endsWith(Buffer.from('bob:pw').toString('base64')),
  );
  assert.ok(bobs.length > 0 && bobs.every((request) => `${request.connection}` !== first.body));
});

function post(url, agent, body) {
  return new Promise((resolve, reject) => {
    const request = http.request(url, { agent, method: 'POST' }, (response) => {
      let text = '';
      response.on('data', (chunk) => {
        text += chunk;
      });
      response.on('end', () => resolve(text));
    });
    request.on('error', reject);
    // Chunks go as a stream writes them, each after the last has drained.
    if (Array.isArray(body)) Readable.from(body).pipe(request);
    else request.end(body);
  });
}

test('a proxy that hangs up unanswered: the request goes whole to the next entry', async (t) => {
  const good = await startScriptedProxy((request) => ({ status: 200, body: request.target }));
  const echo = await startEchoOrigin();
  const socks = await startRecordingSocks();
  t.after(() => Promise.all([good.close(), echo.close(), socks.close()]));
  const closing = `PROXY 127.0.0.1:${dead.closing.port}`;

  await t.test('PROXY closing; PROXY good: the very first request', async (sub) => {
    answerEntries(closing, `PROXY 127.0.0.1:${good.port}`);
    const agent = agentFor(sub, { ...PATIENT, badProxyRetryMs: 60_000 });
    const before = dead.closing.connections();
    assert.equal((await send(origins.httpUrl, { agent })).body, origins.httpUrl);
    assert.equal((await send(`${origins.httpUrl}?2`, { agent })).statusCode, 200);
    assert.equal(dead.closing.connections(), before + 1, 'the bad proxy was tried again');
  });

  // Through SOCKS, as if direct: the origin form, and the target's own time to answer.
  for (const next of ['DIRECT', 'SOCKS5']) {
    await t.test(
      `PROXY closing; ${next}: origin form, no Proxy-Authorization, the body`,
      async (sub) => {
        answerEntries(closing, next === 'DIRECT' ? next : `SOCKS5 127.0.0.1:${socks.port}`);
        const agent = agentFor(sub);
        assert.equal(await post(echo.url, agent, 'x'.repeat(1000)), 'POST /echo?q false 1000');
      },
    );
  }

  await t.test('a body past the copy through a proxy that reads it: all of it', async (sub) => {
    // The echo server takes the absolute form as a proxy would.
    const { port } = new URL(echo.url);
    answerEntries(`PROXY 127.0.0.1:${port}`);
    const agent = agentFor(sub);
    const chunks = Array.from({ length: 64 }, () => Buffer.alloc(64 * 1024, 'x'));
    const size = 64 * 64 * 1024;
    assert.equal(await post(echo.url, agent, chunks), `POST ${echo.url} false ${size}`);
  });

  await t.test('a body past the copy: the hang-up is the error', async (sub) => {
    answerEntries(closing, 'DIRECT');
    const agent = agentFor(sub);
    await assert.rejects(post(echo.url, agent, 'x'.repeat(70 * 1024)), {
      code: /^(ECONNRESET|EPIPE)$/,
    });
  });
});
