'use strict';

// The dispatcher over scripted resolveProxy answers, with Node's own fetch, undici's fetch and
// undici's request(): dead proxies ahead of a working one (squid where it is installed), a
// proxy's own answers, Basic, keep-alive, request bodies and the caller's abort in each stage.
const test = require('node:test');
const assert = require('node:assert/strict');
const net = require('node:net');
const undici = require('undici');
const { assertNothingOpen } = require('../helpers/fake-platform');
const { startScriptedProxy } = require('../helpers/scripted-proxy');
const { startOrigins, startSquid, missingSquid } = require('../helpers/squid-proxy');
const { startDeadProxies } = require('../helpers/dead-proxies');
const { fake, createDispatcher, FAST, answerEntries } = require('../helpers/fake-agents');

const noSquid = missingSquid({ negotiate: false }).length ? 'squid is not installed' : false;

// The three clients of a dispatcher, each answering { status, body }.
const CLIENTS = {
  'Node fetch': async (url, options) => {
    const response = await fetch(url, options);
    return { status: response.status, body: await response.text() };
  },
  'undici fetch': async (url, options) => {
    const response = await undici.fetch(url, options);
    return { status: response.status, body: await response.text() };
  },
  'undici request': async (url, options) => {
    const response = await undici.request(url, options);
    return { status: response.statusCode, body: await response.body.text() };
  },
};
const get = CLIENTS['Node fetch'];

let origins;
let proxy;
let dead;
let proxyEntry;
const deadEntry = (kind) => `PROXY 127.0.0.1:${dead[kind].port}`;

test.before(async () => {
  origins = await startOrigins();
  dead = await startDeadProxies();
  proxy = await startScriptedProxy((request) =>
    request.method === 'CONNECT'
      ? { tunnel: true }
      : { status: 200, body: `proxied ${request.method} ${request.target}` },
  );
  proxyEntry = `PROXY 127.0.0.1:${proxy.port}`;
});
test.after(() => Promise.all([origins.close(), dead.close(), proxy.close()]));
test.beforeEach(() => fake.resetFakes());

// A dispatcher for one test, destroyed after it with the test's others; the library holds
// nothing open then. It trusts the https: origin's certificate.
const dispatchersOf = new WeakMap();
function dispatcherFor(t, options = FAST) {
  const dispatcher = createDispatcher({ ca: origins.ca, ...options });
  if (!dispatchersOf.has(t)) {
    dispatchersOf.set(t, []);
    t.after(async () => {
      await Promise.all(dispatchersOf.get(t).map((each) => each.destroy()));
      assertNothingOpen(fake);
    });
  }
  dispatchersOf.get(t).push(dispatcher);
  return dispatcher;
}

test('each client: absolute form to a proxy, tunnel for https, origin form DIRECT', async (t) => {
  for (const [name, send] of Object.entries(CLIENTS)) {
    await t.test(name, async (sub) => {
      const dispatcher = dispatcherFor(sub);
      answerEntries(deadEntry('refused'), proxyEntry);
      const proxied = await send(`${origins.httpUrl}?a=1`, { dispatcher });
      assert.deepEqual(proxied, { status: 200, body: `proxied GET ${origins.httpUrl}?a=1` });
      const seen = proxy.requests.at(-1);
      assert.equal(seen.headers.host, new URL(origins.httpUrl).host);
      const secure = await send(origins.httpsUrl, { dispatcher });
      assert.equal(secure.body, 'secure origin: GET /secure');
      answerEntries(deadEntry('refused'), 'DIRECT');
      const direct = await send(`${origins.httpUrl}?direct`, { dispatcher });
      assert.equal(direct.body, 'plain origin: GET /plain?direct');
    });
  }
});

test('request bodies through a proxy, a tunnel and direct', async (t) => {
  const { createServer } = require('node:http');
  const echo = createServer((request, response) => {
    let body = '';
    request.on('data', (chunk) => {
      body += chunk;
    });
    request.on('end', () => response.end(`${request.method} ${body}`));
  });
  await new Promise((resolve) => echo.listen(0, '127.0.0.1', resolve));
  t.after(() => echo.close());
  const bodyProxy = await startScriptedProxy((request) => ({
    status: 200,
    body: `${request.method} ${request.headers['content-length']}`,
  }));
  t.after(() => bodyProxy.close());
  const dispatcher = dispatcherFor(t);
  const url = `http://127.0.0.1:${echo.address().port}/`;
  answerEntries('DIRECT');
  const stream = new ReadableStream({
    start(controller) {
      controller.enqueue(new TextEncoder().encode('streamed'));
      controller.close();
    },
  });
  const streamed = await get(url, { dispatcher, method: 'POST', body: stream, duplex: 'half' });
  assert.equal(streamed.body, 'POST streamed');
  assert.equal((await get(url, { dispatcher, method: 'PUT', body: 'text' })).body, 'PUT text');
  answerEntries(`PROXY 127.0.0.1:${bodyProxy.port}`);
  const proxied = await get(`${url}proxied`, { dispatcher, method: 'POST', body: 'four' });
  assert.equal(proxied.body, 'POST 4');
});

test('keep-alive: one connection to the proxy for each kind of request', async (t) => {
  answerEntries(proxyEntry);
  const dispatcher = dispatcherFor(t);
  const before = proxy.connections();
  for (let n = 0; n < 3; n += 1) await get(`${origins.httpUrl}?${n}`, { dispatcher });
  assert.equal(proxy.connections(), before + 1);
  for (let n = 0; n < 3; n += 1) await get(`${origins.httpsUrl}?${n}`, { dispatcher });
  assert.equal(proxy.connections(), before + 2);
  // Three together open three; at most maxSockets when it is set.
  const together = () =>
    Promise.all([1, 2, 3].map((n) => get(`${origins.httpUrl}?t${n}`, { dispatcher: limited })));
  const limited = dispatcherFor(t, { ...FAST, maxSockets: 1 });
  const beforeLimited = proxy.connections();
  await together();
  assert.equal(proxy.connections(), beforeLimited + 1);
  // Without keep-alive, a connection a request.
  const single = dispatcherFor(t, { ...FAST, keepAlive: false });
  const beforeSingle = proxy.connections();
  for (let n = 0; n < 3; n += 1) await get(`${origins.httpUrl}?s${n}`, { dispatcher: single });
  assert.equal(proxy.connections(), beforeSingle + 3);
  assert.match(proxy.requests.at(-1).headers.connection, /close/i);
});

test("a proxy's 407: the answer for http, a coded error for https; Basic", async (t) => {
  const guarded = await startScriptedProxy((request) =>
    request.headers['proxy-authorization'] === `Basic ${btoa('alice:right')}`
      ? request.method === 'CONNECT'
        ? { tunnel: true }
        : { status: 200, body: 'proxied' }
      : { status: 407, headers: { 'Proxy-Authenticate': 'Basic realm="r"' } },
  );
  t.after(() => guarded.close());
  answerEntries(`PROXY 127.0.0.1:${guarded.port}`);
  const right = dispatcherFor(t, {
    ...FAST,
    credentials: () => ({ username: 'alice', password: 'right' }),
  });
  // A caller's own Proxy-Authorization never goes out in the dispatcher's place.
  const headers = { 'Proxy-Authorization': 'Basic bWFsbG9yeTp4' };
  assert.equal((await get(origins.httpUrl, { dispatcher: right, headers })).body, 'proxied');
  assert.equal((await get(origins.httpsUrl, { dispatcher: right })).status, 200);
  const wrong = dispatcherFor(t, {
    ...FAST,
    credentials: () => ({ username: 'alice', password: 'wrong' }),
  });
  const answered = await CLIENTS['undici request'](origins.httpUrl, { dispatcher: wrong });
  assert.equal(answered.status, 407);
  // fetch makes any 407 a network error of its own.
  await assert.rejects(get(origins.httpUrl, { dispatcher: wrong }), { message: 'fetch failed' });
  const refused = await get(origins.httpsUrl, { dispatcher: wrong }).catch((e) => e);
  assert.equal(refused.cause.code, 'ERR_PROXY_RESOLVER_TUNNEL_REFUSED');
  assert.equal(refused.cause.statusCode, 407);
  answerEntries('DIRECT');
  const direct = await startScriptedProxy((request) => ({
    status: 200,
    body: String(request.headers['proxy-authorization']),
  }));
  t.after(() => direct.close());
  const url = `http://127.0.0.1:${direct.port}/`;
  assert.equal((await get(url, { dispatcher: right, headers })).body, 'undefined');
});

test('every entry failing: the coded error lists each attempt', async (t) => {
  answerEntries(deadEntry('refused'), deadEntry('silent'), 'PROXY ftp://s:2121');
  const dispatcher = dispatcherFor(t);
  const error = await get(origins.httpsUrl, { dispatcher }).catch((e) => e);
  assert.equal(error.cause.code, 'ERR_PROXY_RESOLVER_NO_ROUTE');
  assert.deepEqual(
    error.cause.attempts.map(({ entry, error: cause }) => [entry, cause.code]),
    [
      ['PROXY s:2121', 'ERR_PROXY_RESOLVER_UNSUPPORTED_ENTRY'],
      [deadEntry('refused'), 'ECONNREFUSED'],
      [deadEntry('silent'), 'ERR_PROXY_RESOLVER_STAGE_TIMEOUT'],
    ],
  );
});

test('a dead first proxy: 30 fetches together try it once, later ones skip it', async (t) => {
  answerEntries(deadEntry('closing'), proxyEntry);
  const dispatcher = dispatcherFor(t, { badProxyRetryMs: 60_000 });
  const before = dead.closing.connections();
  const answers = await Promise.all(
    Array.from({ length: 30 }, (_, n) => get(`${origins.httpsUrl}?${n}`, { dispatcher })),
  );
  assert.ok(answers.every(({ status }) => status === 200));
  assert.equal(dead.closing.connections(), before + 1);
  await get(origins.httpUrl, { dispatcher });
  assert.equal(dead.closing.connections(), before + 1, 'a bad proxy was tried again');
});

// A proxy that accepts and never answers, which tells when each of its sockets closed.
async function startSilentProxy(t) {
  const closed = [];
  const sockets = new Set();
  const server = net.createServer((socket) => {
    sockets.add(socket);
    socket.on('error', () => {});
    // Read, so that the client's end is seen; nothing is ever answered.
    socket.resume();
    socket.on('close', () => closed.push(Date.now()));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  t.after(() => {
    for (const socket of sockets) socket.destroy();
    server.close();
  });
  return { port: server.address().port, accepted: () => sockets.size, closed };
}

test("the caller's abort during a silent proxy's CONNECT: prompt, its socket closed", async (t) => {
  for (const [name, send] of Object.entries(CLIENTS)) {
    await t.test(name, async (sub) => {
      const silent = await startSilentProxy(sub);
      answerEntries(`PROXY 127.0.0.1:${silent.port}`, proxyEntry);
      const dispatcher = dispatcherFor(sub, { timeouts: { proxyAnswer: 60_000 } });
      const before = proxy.requests.length;
      const started = Date.now();
      const signal = AbortSignal.timeout(300);
      const error = await send(origins.httpsUrl, { dispatcher, signal }).catch((e) => e);
      assert.equal(error.name, 'TimeoutError');
      assert.equal(silent.accepted(), 1);
      for (let waited = 0; silent.closed.length === 0 && waited < 2000; waited += 20) {
        await new Promise((resolve) => setTimeout(resolve, 20));
      }
      assert.equal(silent.closed.length, 1, 'the socket to the proxy is still open');
      assert.ok(silent.closed[0] - started < 2000, `closed after ${silent.closed[0] - started} ms`);
      assert.equal(proxy.requests.length, before, 'the next entry was tried for an ended request');
    });
  }
});

test('an abort before the route is known, and while waiting for a connection', async (t) => {
  answerEntries(proxyEntry);
  const dispatcher = dispatcherFor(t, { ...FAST, maxSockets: 1 });
  const early = new AbortController();
  early.abort();
  await assert.rejects(get(origins.httpUrl, { dispatcher, signal: early.signal }), {
    name: 'AbortError',
  });
  // The only connection is held by a request whose answer is slow; the next waits for it.
  const slow = await startScriptedProxy(() => ({ drip: true }));
  t.after(() => slow.close());
  answerEntries(`PROXY 127.0.0.1:${slow.port}`);
  const holding = new AbortController();
  const held = get(origins.httpUrl, { dispatcher, signal: holding.signal }).catch((e) => e);
  const waiting = get(`${origins.httpUrl}?waits`, {
    dispatcher,
    signal: AbortSignal.timeout(300),
  }).catch((e) => e);
  assert.equal((await waiting).name, 'TimeoutError');
  assert.equal(slow.requests.length, 1);
  holding.abort();
  await held;
});

test('squid behind dead proxies carries fetch for http and https', { skip: noSquid }, async (t) => {
  const squid = await startSquid(null);
  t.after(() => squid.close());
  const squidEntry = `PROXY 127.0.0.1:${squid.port}`;
  const dispatcher = dispatcherFor(t);
  for (const kind of ['refused', 'silent']) {
    answerEntries(deadEntry(kind), squidEntry);
    const secure = await get(`${origins.httpsUrl}?${kind}`, { dispatcher });
    assert.equal(secure.body, `secure origin: GET /secure?${kind}`);
  }
  answerEntries(deadEntry('refused'), squidEntry);
  const plain = await get(origins.httpUrl, { dispatcher });
  assert.equal(plain.body, 'plain origin: GET /plain');
  const logged = await squid.loggedAfter(0, (line) => line.includes('GET http://127.0.0.1'));
  assert.ok(
    logged.some((line) => line.includes('CONNECT 127.0.0.1')),
    logged.join('\n'),
  );
});
