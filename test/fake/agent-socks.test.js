'use strict';

// SOCKS entries among scripted resolveProxy answers: their default port and kind, dead SOCKS
// proxies of each kind and a refusing one passing the request on, and the caller's end of a
// request while a handshake waits.
const test = require('node:test');
const assert = require('node:assert/strict');
const net = require('node:net');
const { parseEntry } = require('../../lib/agent/proxy-entries');
const { startOrigins } = require('../helpers/squid-proxy');
const { startDeadProxies } = require('../helpers/dead-proxies');
const { startRecordingSocks } = require('../helpers/socks-servers');
const { send } = require('../helpers/agent-requests');
const { fake, answerEntries, agentFor } = require('../helpers/fake-agents');

let origins;
let dead;
let socks;
let refusing;

test.before(async () => {
  origins = await startOrigins();
  dead = await startDeadProxies();
  socks = await startRecordingSocks();
  refusing = await startRecordingSocks({ refuse: true });
});
test.after(() => Promise.all([origins, dead, socks, refusing].map((peer) => peer.close())));
test.beforeEach(() => fake.resetFakes());

test('SOCKS entries: default port 1080, kinds by word or by URL scheme', () => {
  const CASES = [
    ['SOCKS5 s.test', 'SOCKS5 s.test:1080', 'socks5://s.test:1080'],
    ['SOCKS4 s.test', 'SOCKS4 s.test:1080', 'socks4://s.test:1080'],
    ['SOCKS [::1]', 'SOCKS [::1]:1080', 'socks://[::1]:1080'],
    ['SOCKS s.test:9', 'SOCKS s.test:9', 'socks://s.test:9'],
    ['PROXY socks5h://s.test', 'SOCKS5 s.test:1080', 'socks5h://s.test:1080'],
    ['PROXY socks4a://s.test:7', 'SOCKS4 s.test:7', 'socks4a://s.test:7'],
  ];
  for (const [entry, label, url] of CASES) {
    const parsed = parseEntry(entry);
    assert.deepEqual([parsed.label, parsed.url, parsed.supported], [label, url, true], entry);
  }
});

test('each kind of dead SOCKS proxy, and a refusing one, pass the request on', async (t) => {
  const socksEntry = `SOCKS5 127.0.0.1:${socks.port}`;
  for (const kind of ['SOCKS5', 'SOCKS4', 'SOCKS']) {
    for (const death of ['refused', 'closing', 'silent', 'refusing']) {
      await t.test(`${kind} ${death}`, async (sub) => {
        const port = death === 'refusing' ? refusing.port : dead[death].port;
        answerEntries(`${kind} 127.0.0.1:${port}`, socksEntry);
        const agent = agentFor(sub);
        const asked = socks.asked.length;
        const secure = await send(origins.httpsUrl, { agent, ca: origins.ca });
        assert.equal(secure.body, 'secure origin: GET /secure');
        const plain = await send(origins.httpUrl, { agent });
        assert.equal(plain.body, 'plain origin: GET /plain');
        assert.equal(socks.asked.length, asked + 2);
      });
    }
  }
});

test('every SOCKS entry failing: each attempt coded', async (t) => {
  // An HTTP server where a SOCKS one was expected: its answer is no SOCKS reply.
  const http = net.createServer((socket) => {
    socket.on('error', () => {});
    socket.end('HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n');
  });
  await new Promise((resolve) => http.listen(0, '127.0.0.1', resolve));
  t.after(() => {
    http.close();
  });
  const agent = agentFor(t);
  answerEntries(
    `SOCKS5 127.0.0.1:${refusing.port}`,
    `SOCKS4 127.0.0.1:${refusing.port}`,
    `SOCKS5 127.0.0.1:${dead.silent.port}`,
    `SOCKS5 127.0.0.1:${http.address().port}`,
    `SOCKS4 127.0.0.1:${http.address().port}`,
  );
  const error = await send(origins.httpsUrl, { agent, ca: origins.ca }).catch((e) => e);
  assert.equal(error.code, 'ERR_PROXY_RESOLVER_NO_ROUTE');
  assert.deepEqual(
    error.attempts.map(({ error: cause }) => [cause.code, cause.reply]),
    [
      ['ERR_PROXY_RESOLVER_SOCKS_REFUSED', 2],
      ['ERR_PROXY_RESOLVER_SOCKS_REFUSED', 91],
      ['ERR_PROXY_RESOLVER_STAGE_TIMEOUT', undefined],
      ['ERR_PROXY_RESOLVER_SOCKS_ANSWER_UNREADABLE', undefined],
      ['ERR_PROXY_RESOLVER_SOCKS_ANSWER_UNREADABLE', undefined],
    ],
  );
  // SOCKS4 has no way to name an IPv6 address: nothing is sent for one.
  answerEntries(`SOCKS4 127.0.0.1:${refusing.port}`);
  const asked = refusing.asked.length;
  const ipv6 = await send('http://[::1]:1/', { agent }).catch((e) => e);
  assert.equal(ipv6.attempts[0].error.code, 'ERR_PROXY_RESOLVER_SOCKS_UNSENDABLE');
  assert.equal(refusing.asked.length, asked);
});

test('the caller ends a request while its SOCKS handshake waits', async (t) => {
  answerEntries(`SOCKS5 127.0.0.1:${dead.silent.port}`, `SOCKS5 127.0.0.1:${socks.port}`);
  const agent = agentFor(t, { timeouts: { proxyAnswer: 60_000 } });
  const asked = socks.asked.length;
  for (const url of [origins.httpUrl, origins.httpsUrl]) {
    const signal = AbortSignal.timeout(200);
    await assert.rejects(send(url, { agent, ca: origins.ca, signal }), { name: 'AbortError' });
  }
  assert.equal(socks.asked.length, asked, 'the next entry was tried for an ended request');
});
