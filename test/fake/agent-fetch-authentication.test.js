'use strict';

// The dispatcher's http: requests through a proxy that asks for authentication, over the fake
// security package: each 407 answered on the same connection with the scheme the agent would
// pick, one try per scheme, the request (its body a stream among them) sent again whole, the
// authenticated connection kept; and a first request that a proxy hung up on going to the next
// entry.
const test = require('node:test');
const assert = require('node:assert/strict');
const undici = require('undici');
const { assertNothingOpen } = require('../helpers/fake-platform');
const { startScriptedProxy } = require('../helpers/scripted-proxy');
const { startAuthenticatingProxy, startEchoOrigin } = require('../helpers/authenticating-proxy');
const { startOrigins } = require('../helpers/squid-proxy');
const { startDeadProxies } = require('../helpers/dead-proxies');
const { startRecordingSocks } = require('../helpers/socks-servers');
const { fake, createDispatcher, answerEntries } = require('../helpers/fake-agents');

const FAST = { timeouts: { connect: 2000, proxyAnswer: 2000 } };
const ALICE = { credentials: () => ({ username: 'alice', password: 'pw' }) };
const SEC_E_NO_CREDENTIALS = -2146893042;

function dispatcherFor(t, options) {
  const dispatcher = createDispatcher({ ...FAST, ...options });
  t.after(async () => {
    await dispatcher.destroy();
    assertNothingOpen(fake);
  });
  return dispatcher;
}

// undici's request() answers a 407 as it came, where fetch makes it a network error.
async function request(url, options) {
  const response = await undici.request(url, options);
  return { status: response.statusCode, body: await response.body.text() };
}

let origins;
let dead;
test.before(async () => {
  origins = await startOrigins();
  dead = await startDeadProxies();
});
test.after(() => Promise.all([origins.close(), dead.close()]));
test.beforeEach(() => fake.resetFakes());

test('a 407 answered on its connection: the scheme, one try each, kept', async (t) => {
  const proxy = await startAuthenticatingProxy();
  t.after(() => proxy.close());
  const CASES = [
    { label: 'every package', script: {}, options: ALICE, answer: 'through Negotiate', legs: 1 },
    {
      label: 'no Negotiate package',
      script: { missingPackage: 'Negotiate' },
      options: ALICE,
      answer: 'through NTLM',
      legs: 2,
    },
    {
      label: 'Basic only after the 407 offers it',
      script: { acquireStatus: SEC_E_NO_CREDENTIALS },
      options: ALICE,
      answer: 'through Basic',
      legs: 1,
    },
    {
      label: 'a wrong password: one try, the 407 is the answer',
      script: { acquireStatus: SEC_E_NO_CREDENTIALS },
      options: { credentials: () => ({ username: 'alice', password: 'wrong' }) },
      answer: 407,
      legs: 1,
    },
    {
      label: 'nothing to answer with',
      script: { acquireStatus: SEC_E_NO_CREDENTIALS },
      options: {},
      answer: 407,
      legs: 0,
    },
  ];
  for (const { label, script, options, answer, legs } of CASES) {
    await t.test(label, async (sub) => {
      answerEntries(`PROXY 127.0.0.1:${proxy.port}`);
      fake.setNegotiateScript({ ...script, continueTokenLength: 24 });
      const dispatcher = dispatcherFor(sub, options);
      const before = proxy.requests.length;
      const first = await request(origins.httpUrl, { dispatcher });
      assert.equal(first.status === 200 ? first.body : first.status, answer);
      // The request itself, then one for each leg; none goes to the caller but the last answer.
      assert.equal(proxy.requests.length - before, 1 + legs);
      if (answer === 407) {
        assert.equal(first.body, 'authenticate first');
        return;
      }
      const connection = proxy.requests.at(-1).connection;
      // A kept connection: authenticated, or carrying the Basic the proxy took from the start.
      const later = await fetch(`${origins.httpUrl}?2`, { dispatcher });
      assert.equal(await later.text(), answer);
      assert.equal(proxy.requests.length - before, 2 + legs);
      assert.equal(proxy.requests.at(-1).connection, connection);
    });
  }
});

test('a conversation that cannot end: a coded error, no later entry tried', async (t) => {
  const proxy = await startScriptedProxy(() => ({
    status: 407,
    headers: { 'Proxy-Authenticate': 'Negotiate bW9yZQ==' },
  }));
  t.after(() => proxy.close());
  answerEntries(`PROXY 127.0.0.1:${proxy.port}`, 'DIRECT');
  fake.setNegotiateScript({ continueStatus: 0x00090312, continueTokenLength: 16 });
  const dispatcher = dispatcherFor(t);
  const failed = await fetch(origins.httpUrl, { dispatcher }).catch((error) => error);
  assert.equal(failed.cause?.code, 'ERR_PROXY_RESOLVER_TOO_MANY_LEGS');
  assert.equal(proxy.requests.length, 11);
});

test("an abort while the proxy holds a leg's answer: its reason, the socket closed", async (t) => {
  // A Basic leg gets no answer at all.
  const proxy = await startScriptedProxy((asked) =>
    asked.headers['proxy-authorization']
      ? { raw: '' }
      : { status: 407, headers: { 'Proxy-Authenticate': 'Basic realm="r"' } },
  );
  t.after(() => proxy.close());
  answerEntries(`PROXY 127.0.0.1:${proxy.port}`);
  fake.setNegotiateScript({ acquireStatus: SEC_E_NO_CREDENTIALS });
  const dispatcher = dispatcherFor(t, { ...ALICE, timeouts: { proxyAnswer: 60_000 } });
  const controller = new AbortController();
  const fetched = fetch(origins.httpUrl, { dispatcher, signal: controller.signal });
  while (proxy.requests.length < 2) await new Promise((resolve) => setTimeout(resolve, 5));
  controller.abort(new Error('given up'));
  await assert.rejects(fetched, { message: 'given up' });
  await proxy.idle();
});

test('bodies after a 407: sent again whole within the copy, else the 407 answers', async (t) => {
  const basic = `Basic ${Buffer.from('alice:pw').toString('base64')}`;
  const echo = await startEchoOrigin({ basic });
  t.after(() => echo.close());
  const streamOf = (size) =>
    new ReadableStream({
      start(controller) {
        for (let at = 0; at < size; at += 16 * 1024) {
          controller.enqueue(new Uint8Array(Math.min(16 * 1024, size - at)).fill(120));
        }
        controller.close();
      },
    });
  const CASES = [
    { label: 'a string', body: () => 'x'.repeat(1000), answer: 'true 1000' },
    { label: 'a stream', body: () => streamOf(40 * 1024), answer: 'true 40960' },
    { label: 'a stream past the copy', body: () => streamOf(70 * 1024), answer: 407 },
  ];
  for (const { label, body, answer } of CASES) {
    await t.test(label, async (sub) => {
      answerEntries(`PROXY 127.0.0.1:${echo.port}`);
      fake.setNegotiateScript({ acquireStatus: SEC_E_NO_CREDENTIALS });
      // A new dispatcher each time, so that no request starts with the Basic taken before.
      const dispatcher = dispatcherFor(sub, ALICE);
      const options = { dispatcher, method: 'POST', body: body(), duplex: 'half' };
      const answered = await request(echo.url, options);
      const expected = answer === 407 ? 407 : `POST ${echo.url} ${answer}`;
      assert.equal(answered.status === 200 ? answered.body : answered.status, expected);
    });
  }
});

test('a proxy that hangs up unanswered: the fetch goes whole to the next entry', async (t) => {
  const good = await startScriptedProxy((asked) => ({ status: 200, body: asked.target }));
  const echo = await startEchoOrigin();
  const socks = await startRecordingSocks();
  t.after(() => Promise.all([good.close(), echo.close(), socks.close()]));
  const closing = `PROXY 127.0.0.1:${dead.closing.port}`;

  await t.test('PROXY closing; PROXY good: the very first fetch', async (sub) => {
    answerEntries(closing, `PROXY 127.0.0.1:${good.port}`);
    const dispatcher = dispatcherFor(sub, { badProxyRetryMs: 60_000 });
    const before = dead.closing.connections();
    assert.equal(await (await fetch(origins.httpUrl, { dispatcher })).text(), origins.httpUrl);
    assert.equal((await fetch(`${origins.httpUrl}?2`, { dispatcher })).status, 200);
    assert.equal(dead.closing.connections(), before + 1, 'the bad proxy was tried again');
  });

  for (const next of ['DIRECT', 'SOCKS5']) {
    await t.test(
      `PROXY closing; ${next}: origin form, no Proxy-Authorization, the body`,
      async (sub) => {
        answerEntries(closing, next === 'DIRECT' ? next : `SOCKS5 127.0.0.1:${socks.port}`);
        const dispatcher = dispatcherFor(sub);
        const body = 'x'.repeat(1000);
        const answered = await fetch(echo.url, { dispatcher, method: 'POST', body });
        assert.equal(await answered.text(), 'POST /echo?q false 1000');
      },
    );
  }

  await t.test('a body past the copy: the hang-up is the error', async (sub) => {
    answerEntries(closing, 'DIRECT');
    const dispatcher = dispatcherFor(sub);
    const body = 'x'.repeat(70 * 1024);
    const failed = await fetch(echo.url, { dispatcher, method: 'POST', body }).catch((e) => e);
    assert.match(String(failed.cause?.code), /^(ECONNRESET|EPIPE|UND_ERR_SOCKET)$/);
  });
});
