'use strict';

// The agent over scripted resolveProxy answers: dead proxies of each kind ahead of a working one,
// the memory of bad proxies, a proxy's own answers, and the caller's end of a request, against
// servers on loopback.
const http = require('node:http');
const test = require('node:test');
const assert = require('node:assert/strict');
const { inspect } = require('node:util');
const { startScriptedProxy } = require('../helpers/scripted-proxy');
const { startOrigins, certificateFor } = require('../helpers/squid-proxy');
const { startDeadProxies } = require('../helpers/dead-proxies');
const { send } = require('../helpers/agent-requests');
const { fake, FAST, answerEntries, changeSettings, agentFor } = require('../helpers/fake-agents');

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
      : { status: 200, body: `proxied ${request.target}` },
  );
  proxyEntry = `PROXY 127.0.0.1:${proxy.port}`;
});
test.after(async () => {
  await Promise.all([origins.close(), dead.close(), proxy.close()]);
});
test.beforeEach(() => fake.resetFakes());

test('each kind of dead proxy passes an https request on to the next entry', async (t) => {
  for (const kind of ['refused', 'closing', 'silent']) {
    await t.test(kind, async (sub) => {
      answerEntries(deadEntry(kind), proxyEntry);
      const agent = agentFor(sub);
      const before = dead[kind].connections?.();
      const answer = await send(origins.httpsUrl, { agent, ca: origins.ca });
      assert.equal(answer.body, 'secure origin: GET /secure');
      if (before !== undefined) assert.equal(dead[kind].connections(), before + 1);
    });
  }
});

test('http targets: absolute form through a proxy, origin form when DIRECT carries', async (t) => {
  const agent = agentFor(t);
  answerEntries(deadEntry('refused'), proxyEntry);
  const proxied = await send(origins.httpUrl, { agent });
  assert.equal(proxied.body, `proxied ${origins.httpUrl}`);
  answerEntries(deadEntry('refused'), 'DIRECT');
  const direct = await send(`${origins.httpUrl}?direct`, { agent });
  assert.equal(direct.body, 'plain origin: GET /plain?direct');
});

test("a caller's Proxy-Authorization goes to no origin, its route known or not", async (t) => {
  const seen = [];
  const origin = http.createServer((request, response) => {
    seen.push(request.headers['proxy-authorization']);
    response.end();
  });
  await new Promise((resolve) => origin.listen(0, '127.0.0.1', resolve));
  t.after(() => origin.close());
  const agent = agentFor(t);
  answerEntries('DIRECT');
  const header = ['Proxy-Authorization', 'Basic bWFsbG9yeTp4'];
  // The first request's route is asked for, the second's known at once; each is given the
  // header in its options and again before its head is written, as a caller may.
  for (let n = 0; n < 2; n += 1) {
    await new Promise((resolve, reject) => {
      const options = { agent, headers: Object.fromEntries([header]) };
      const request = http.request(`http://127.0.0.1:${origin.address().port}/x`, options);
      request.setHeader(...header);
      request.on('response', (response) => response.resume().on('end', resolve));
      request.on('error', reject).end();
    });
  }
  assert.deepEqual(seen, [undefined, undefined]);
});

// One agent for both modules, by their public contract alone: no call stack is read while a
// request is made, a request naming no port gets its protocol's, and an http: request's head
// waits for its route rather than being written and then rewritten.
test('one agent for http and https: default ports, no stack read, head written once', async (t) => {
  const agent = agentFor(t);
  answerEntries(proxyEntry);
  const cases = [
    { url: 'http://127.0.0.1/x', asked: 'http://127.0.0.1/x', host: '127.0.0.1' },
    { url: 'https://127.0.0.1/x', asked: '127.0.0.1:443', host: '127.0.0.1:443' },
    { url: 'http://127.0.0.1:8080/x', asked: 'http://127.0.0.1:8080/x', host: '127.0.0.1:8080' },
  ];
  for (const { url, asked, host } of cases) {
    let stackReads = 0;
    const { prepareStackTrace } = Error;
    Error.prepareStackTrace = (error, frames) => {
      stackReads += 1;
      return prepareStackTrace ? prepareStackTrace(error, frames) : `${error}`;
    };
    let headWritten;
    const sent = send(url, {
      agent,
      onRequest: (request) => {
        headWritten = request.headersSent;
      },
    }).catch((error) => error);
    Error.prepareStackTrace = prepareStackTrace;
    assert.equal(stackReads, 0, url);
    // An https: request's head goes inside its tunnel and never needs another form.
    assert.equal(headWritten, url.startsWith('https:'), url);
    await sent;
    const seen = proxy.requests.at(-1);
    assert.equal(seen.target, asked, url);
    assert.equal(seen.headers.host, host, url);
  }
});

test('a dead first proxy: 50 requests together try it once, later ones skip it', async (t) => {
  answerEntries(deadEntry('closing'), proxyEntry);
  // 50 TLS handshakes in this one process hold its loop for a while.
  const agent = agentFor(t, { badProxyRetryMs: 60_000 });
  const before = dead.closing.connections();
  const answers = await Promise.all(
    Array.from({ length: 50 }, (_, n) =>
      send(`${origins.httpsUrl}?${n}`, { agent, ca: origins.ca }),
    ),
  );
  assert.ok(answers.every(({ statusCode }) => statusCode === 200));
  assert.equal(dead.closing.connections(), before + 1);
  await send(origins.httpUrl, { agent });
  assert.equal(dead.closing.connections(), before + 1, 'a bad proxy was tried again');
  // A settings change forgets it.
  await changeSettings();
  for (let tries = 0; dead.closing.connections() === before + 1; tries += 1) {
    assert.ok(tries < 100, 'the bad proxy was never tried after the change');
    await send(`${origins.httpsUrl}?after-change-${tries}`, { agent, ca: origins.ca });
    await new Promise((resolve) => setTimeout(resolve, 10));
  }
});

test('a bad proxy is tried again after badProxyRetryMs, and when every entry is bad', async (t) => {
  const agent = agentFor(t, { ...FAST, badProxyRetryMs: 1500 });
  answerEntries(deadEntry('closing'), proxyEntry);
  const before = dead.closing.connections();
  await send(`${origins.httpsUrl}?first`, { agent, ca: origins.ca });
  await send(`${origins.httpsUrl}?skips`, { agent, ca: origins.ca });
  assert.equal(dead.closing.connections(), before + 1);
  // The only entry of another URL is bad: it is tried anyway.
  answerEntries(deadEntry('closing'));
  await assert.rejects(send(`${origins.httpsUrl}?only-bad`, { agent, ca: origins.ca }), {
    code: 'ERR_PROXY_RESOLVER_NO_ROUTE',
  });
  assert.equal(dead.closing.connections(), before + 2);
  await new Promise((resolve) => setTimeout(resolve, 1600));
  answerEntries(deadEntry('closing'), proxyEntry);
  await send(`${origins.httpsUrl}?later`, { agent, ca: origins.ca });
  assert.equal(dead.closing.connections(), before + 3);
});

test('every entry failing: one coded error listing each attempt and its cause', async (t) => {
  answerEntries(
    deadEntry('refused'),
    deadEntry('closing'),
    deadEntry('silent'),
    'PROXY ftp://s:2121',
  );
  const agent = agentFor(t);
  const error = await send(origins.httpsUrl, { agent, ca: origins.ca }).catch((e) => e);
  assert.equal(error.code, 'ERR_PROXY_RESOLVER_NO_ROUTE');
  assert.deepEqual(
    error.attempts.map(({ entry, error: cause }) => [entry, cause.code]),
    [
      ['PROXY s:2121', 'ERR_PROXY_RESOLVER_UNSUPPORTED_ENTRY'],
      [deadEntry('refused'), 'ECONNREFUSED'],
      [deadEntry('closing'), 'ECONNRESET'],
      [deadEntry('silent'), 'ERR_PROXY_RESOLVER_STAGE_TIMEOUT'],
    ],
  );
  assert.match(error.message, /ECONNREFUSED.*ECONNRESET.*STAGE_TIMEOUT/);
  // Nothing it can connect through fails before the request has a socket.
  answerEntries('PROXY ftp://s:2121');
  await assert.rejects(send(`${origins.httpsUrl}?ftp`, { agent, ca: origins.ca }), {
    code: 'ERR_PROXY_RESOLVER_NO_ROUTE',
    message:
      'No route reached https://127.0.0.1:' +
      origins.httpsUrl.split(':')[2].split('/')[0] +
      ': PROXY s:2121 (ERR_PROXY_RESOLVER_UNSUPPORTED_ENTRY)',
  });
});

test("a proxy's answer to CONNECT is the outcome: coded, with status and headers", async (t) => {
  const refusing = await startScriptedProxy(() => ({
    status: 403,
    headers: { 'X-Proxy': 'no' },
    body: 'denied',
  }));
  t.after(() => refusing.close());
  answerEntries(`PROXY 127.0.0.1:${refusing.port}`, proxyEntry);
  const agent = agentFor(t);
  const requestsBefore = proxy.requests.length;
  const error = await send(origins.httpsUrl, { agent, ca: origins.ca }).catch((e) => e);
  assert.equal(error.code, 'ERR_PROXY_RESOLVER_TUNNEL_REFUSED');
  assert.equal(error.statusCode, 403);
  assert.equal(error.headers['x-proxy'], 'no');
  assert.equal(proxy.requests.length, requestsBefore, 'the next entry was tried');
});

test('Basic to a proxy: asked once, one try, never shown', async (t) => {
  const password = 'p@ss: secret';
  const expected = `Basic ${Buffer.from(`alice:${password}`).toString('base64')}`;
  const guarded = await startScriptedProxy((request) => {
    if (request.headers['proxy-authorization'] !== expected) {
      return { status: 407, headers: { 'Proxy-Authenticate': 'Basic realm="r"' } };
    }
    return request.method === 'CONNECT' ? { tunnel: true } : { status: 200, body: 'proxied' };
  });
  t.after(() => guarded.close());
  const entry = `PROXY 127.0.0.1:${guarded.port}`;
  await t.test('the right password carries http and https', async (sub) => {
    answerEntries(entry);
    const asked = [];
    const agent = agentFor(sub, {
      ...FAST,
      credentials: (tried) => {
        asked.push(tried);
        return { username: 'alice', password };
      },
    });
    assert.equal((await send(origins.httpUrl, { agent })).body, 'proxied');
    assert.equal((await send(origins.httpsUrl, { agent, ca: origins.ca })).statusCode, 200);
    assert.deepEqual(asked, [
      {
        kind: 'PROXY',
        host: '127.0.0.1',
        port: guarded.port,
        url: `http://127.0.0.1:${guarded.port}`,
      },
    ]);
  });
  await t.test('a wrong one: the 407 is the answer, after one try', async (sub) => {
    answerEntries(entry);
    const agent = agentFor(sub, {
      ...FAST,
      credentials: () => ({ username: 'alice', password: 'x' }),
    });
    const before = guarded.requests.length;
    const answer = await send(origins.httpUrl, { agent });
    assert.equal(answer.statusCode, 407);
    const error = await send(origins.httpsUrl, { agent, ca: origins.ca }).catch((e) => e);
    assert.equal(error.statusCode, 407);
    // Each request: first without credentials, then once with Basic.
    assert.equal(guarded.requests.length, before + 4);
    const shown = `${error.message}${inspect(error)}${JSON.stringify(answer)}`;
    assert.ok(!shown.includes('YWxpY2U6eA') && !shown.includes('alice'), shown);
  });
});

test("through a tunnel the target's certificate must name the target", async (t) => {
  const other = certificateFor(['DNS:other.test']);
  const { createServer } = require('node:https');
  const server = createServer(other, (request, response) => response.end('wrong origin'));
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  t.after(() => new Promise((resolve) => server.close(resolve)));
  answerEntries(proxyEntry, 'DIRECT');
  const agent = agentFor(t);
  const url = `https://127.0.0.1:${server.address().port}/`;
  await assert.rejects(send(url, { agent, ca: other.cert }), {
    code: 'ERR_TLS_CERT_ALTNAME_INVALID',
  });
  // Its name, given as the server name, passes the same certificate.
  const named = await send(url, { agent, ca: other.cert, servername: 'other.test' });
  assert.equal(named.body, 'wrong origin');
});

test('the caller ends a request while its CONNECT waits: signal, destroy, timeout', async (t) => {
  answerEntries(deadEntry('silent'), proxyEntry);
  const agent = agentFor(t, { timeouts: { proxyAnswer: 60_000 } });
  const before = proxy.requests.length;
  const signal = AbortSignal.timeout(200);
  await assert.rejects(send(origins.httpsUrl, { agent, ca: origins.ca, signal }), {
    name: 'AbortError',
  });
  const timedOut = await send(origins.httpsUrl, {
    agent,
    ca: origins.ca,
    timeout: 200,
    onRequest: (request) => request.on('timeout', () => request.destroy(new Error('timed out'))),
  }).catch((e) => e);
  assert.equal(timedOut.message, 'timed out');
  assert.equal(proxy.requests.length, before, 'the next entry was tried for an ended request');
});

test('keep-alive: one connection to the proxy for several requests of each kind', async (t) => {
  answerEntries(proxyEntry);
  const agent = agentFor(t);
  const before = proxy.connections();
  for (let n = 0; n < 3; n += 1) await send(`${origins.httpUrl}?${n}`, { agent });
  assert.equal(proxy.connections(), before + 1);
  for (let n = 0; n < 3; n += 1) await send(`${origins.httpsUrl}?${n}`, { agent, ca: origins.ca });
  assert.equal(proxy.connections(), before + 2);
});

test('NODE_DEBUG=proxy-resolver: route, fallback, bad mark, carrier; no credential', async () => {
  const { execFile } = require('node:child_process');
  const path = require('node:path');
  const password = 'debug-secret';
  const { stdout, stderr } = await new Promise((resolve, reject) => {
    execFile(
      process.execPath,
      [path.join(__dirname, '..', 'fixtures', 'agent-debug.js'), password],
      { env: { ...process.env, NODE_DEBUG: 'proxy-resolver' }, timeout: 20_000 },
      (error, out, err) => (error ? reject(error) : resolve({ stdout: out, stderr: err })),
    );
  });
  assert.deepEqual(JSON.parse(stdout), { statusCode: 200 });
  const lines = stderr.split('\n').filter((line) => line.startsWith('PROXY-RESOLVER'));
  for (const word of ['route', 'fallback', 'bad proxies', 'carried', 'auth']) {
    assert.ok(
      lines.some((line) => line.includes(`: ${word} `)),
      `no ${word} line in ${stderr}`,
    );
  }
  const basic = Buffer.from(`alice:${password}`).toString('base64');
  assert.ok(!stderr.includes(password) && !stderr.includes(basic), stderr);
  // An authentication leg shows its scheme and its token's length only.
  assert.ok(
    lines.some((line) => /: auth PROXY \S+: Basic leg 1, \d+ bytes$/.test(line)),
    stderr,
  );
});

test('an agent with idle sockets and its settings watcher lets the process end', async () => {
  const { execFile } = require('node:child_process');
  const path = require('node:path');
  const fixture = path.join(__dirname, '..', 'fixtures', 'agent-exits.js');
  const args = [fixture, String(proxy.port), origins.httpUrl, origins.httpsUrl, origins.ca];
  const before = proxy.connections();
  const { stdout } = await new Promise((resolve, reject) => {
    execFile(process.execPath, args, { timeout: 10_000 }, (error, out, err) =>
      error ? reject(new Error(`${error.message}: ${err}`)) : resolve({ stdout: out }),
    );
  });
  assert.deepEqual(JSON.parse(stdout), [200, 200]);
  // Both sockets were kept idle, not closed, when the process ended.
  assert.equal(proxy.connections(), before + 2);
});
