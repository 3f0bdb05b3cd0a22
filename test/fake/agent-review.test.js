'use strict';

// An http: request's way through a proxy that does not answer as it should: a silent proxy's
// deadline, the form a request takes on the entry it falls back to, a streamed body that a
// fallback must carry whole, and a proxy's answer that never ends.
const test = require('node:test');
const assert = require('node:assert/strict');
const http = require('node:http');
const https = require('node:https');
const net = require('node:net');
const addon = require('../helpers/addon');
const { createPromiseApi } = require('../../lib/create-promise-api');
const { agentOver, dispatcherOver } = require('../../lib/agent/create-agent');
const { systemProxyOver } = require('../../lib/agent/use-system-proxy');
const { parseEntry } = require('../../lib/agent/proxy-entries');
const { assertNothingOpen } = require('../helpers/fake-platform');
const { startDeadProxies } = require('../helpers/dead-proxies');
const { startRecordingSocks } = require('../helpers/socks-servers');
const { send } = require('../helpers/agent-requests');
const { fake, FAST, answerEntries, agentFor } = require('../helpers/fake-agents');

const PROXY_ANSWER_MS = FAST.timeouts.proxyAnswer;
// Without a deadline of its own, a request that hangs fails its test instead of the suite.
const BOUNDED = { timeout: 10_000 };

function listen(server) {
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => resolve(server.address().port));
  });
}

// A server that answers each request with its request line as it came and its body's length,
// later than a proxy's answer may come when the request asks for it to be slow.
async function startCountingServer() {
  const server = http.createServer((request, response) => {
    let length = 0;
    request.on('data', (chunk) => {
      length += chunk.length;
    });
    const delay = request.url.endsWith('?slow') ? PROXY_ANSWER_MS * 3 : 0;
    request.on('end', () =>
      setTimeout(() => response.end(`${request.method} ${request.url} ${length}`), delay),
    );
  });
  const port = await listen(server);
  return {
    port,
    url: `http://127.0.0.1:${port}/counted`,
    close: () => {
      server.closeAllConnections();
      return new Promise((resolve) => server.close(resolve));
    },
  };
}

// A proxy that accepts and never answers, telling when each of its connections closed.
async function startSilentProxy() {
  const closed = [];
  const sockets = new Set();
  const server = net.createServer((socket) => {
    sockets.add(socket);
    socket.on('error', () => {});
    // Read, so that the client's hang-up is seen.
    socket.resume();
    closed.push(new Promise((resolve) => socket.once('close', resolve)));
  });
  const port = await listen(server);
  return {
    entry: `PROXY 127.0.0.1:${port}`,
    closed,
    close: () => {
      for (const socket of sockets) socket.destroy();
      return new Promise((resolve) => server.close(resolve));
    },
  };
}

let origin;
let dead;
test.before(async () => {
  origin = await startCountingServer();
  dead = await startDeadProxies();
});
test.after(() => Promise.all([origin.close(), dead.close()]));
test.beforeEach(() => fake.resetFakes());

test(
  'a proxy silent past proxyAnswer passes an http request on to the next entry',
  BOUNDED,
  async (t) => {
    const silent = await startSilentProxy();
    t.after(() => silent.close());
    answerEntries(silent.entry, 'DIRECT');
    const agent = agentFor(t);
    const answer = await send(origin.url, { agent });
    assert.equal(answer.statusCode, 200);
    assert.equal(answer.body, 'GET /counted 0');
    assert.equal(silent.closed.length, 1);
    await silent.closed[0];
  },
);

// The deadline is for a new connection's first answer: on a kept one the server takes its time.
test(
  'a kept-alive proxy connection waits for a later answer past proxyAnswer',
  BOUNDED,
  async (t) => {
    const connections = new Set();
    let requests = 0;
    const proxy = http.createServer((request, response) => {
      connections.add(request.socket);
      requests += 1;
      const delay = requests === 1 ? 0 : PROXY_ANSWER_MS * 3;
      setTimeout(() => response.end(`proxied ${request.url}`), delay);
    });
    const port = await listen(proxy);
    t.after(() => {
      proxy.closeAllConnections();
      return new Promise((resolve) => proxy.close(resolve));
    });
    answerEntries(`PROXY 127.0.0.1:${port}`);
    const agent = agentFor(t);
    const first = await send(`${origin.url}?1`, { agent });
    const second = await send(`${origin.url}?2`, { agent });
    assert.equal(first.body, `proxied ${origin.url}?1`);
    assert.equal(second.body, `proxied ${origin.url}?2`);
    assert.equal(connections.size, 1);
    assert.equal(second.localPort, first.localPort);
  },
);

// The deadline is for the proxy's answer, not for the caller's writing of a long request.
test(
  'a request written for longer than proxyAnswer waits for its proxy answer',
  BOUNDED,
  async (t) => {
    const proxy = http.createServer((request, response) => {
      request.resume();
      request.on('end', () => response.end(`proxied ${request.url}`));
    });
    const port = await listen(proxy);
    t.after(() => {
      proxy.closeAllConnections();
      return new Promise((resolve) => proxy.close(resolve));
    });
    answerEntries(`PROXY 127.0.0.1:${port}`);
    const agent = agentFor(t);
    const answer = await new Promise((resolve, reject) => {
      const request = http.request(origin.url, { agent, method: 'POST' }, (response) => {
        response.resume();
        resolve(response.statusCode);
      });
      request.on('error', reject);
      let written = 0;
      const timer = setInterval(() => {
        written += 1;
        if (written < 6) return request.write('part');
        clearInterval(timer);
        request.end();
      }, PROXY_ANSWER_MS / 3);
    });
    assert.equal(answer, 200);
  },
);

// A SOCKS proxy's target is the server itself: the origin form, answered in its own time.
test(
  'a fallback from a PROXY entry to SOCKS: the origin form, no proxy deadline',
  BOUNDED,
  async (t) => {
    const socks = await startRecordingSocks();
    t.after(() => socks.close());
    answerEntries(`PROXY 127.0.0.1:${dead.closing.port}`, `SOCKS5 127.0.0.1:${socks.port}`);
    const agent = agentFor(t);
    const answer = await send(`${origin.url}?slow`, { agent });
    assert.equal(answer.body, 'GET /counted?slow 0');
    assert.deepEqual(
      socks.asked.map(({ port }) => port),
      [origin.port],
    );
  },
);

// Sends a body of `chunks` chunks of 16 KiB, written at once, without a length; answers
// { finished, answer } or { finished, error }, `finished` whether the request said it had sent
// the body whole.
function streamBody(url, agent, chunks) {
  return new Promise((resolve) => {
    let finished = false;
    const request = http.request(url, { agent, method: 'POST' }, (response) => {
      let body = '';
      response.setEncoding('utf8');
      response.on('data', (chunk) => {
        body += chunk;
      });
      response.on('end', () => resolve({ finished, answer: body }));
    });
    request.on('finish', () => {
      finished = true;
    });
    request.on('error', (error) => resolve({ finished, error }));
    const piece = Buffer.alloc(16 * 1024, 'b');
    for (let sent = 0; sent < chunks; sent += 1) request.write(piece);
    request.end();
  });
}

test('a fallback carries a streamed body whole, or the request fails coded', BOUNDED, async (t) => {
  answerEntries(`PROXY 127.0.0.1:${dead.closing.port}`, 'DIRECT');
  const agent = agentFor(t);
  const { finished, answer, error } = await streamBody(origin.url, agent, 16);
  if (error === undefined) assert.equal(answer, `POST /counted ${16 * 16 * 1024}`);
  else assert.ok(error.code && !finished, `${error}`);
});

// Past what the copy holds the request cannot go again: a silent proxy's deadline is its error.
test(
  'a streamed body longer than the copy, to a silent proxy: the stage timeout',
  BOUNDED,
  async (t) => {
    const silent = await startSilentProxy();
    t.after(() => silent.close());
    answerEntries(silent.entry, 'DIRECT');
    const agent = agentFor(t);
    const { error } = await streamBody(origin.url, agent, 16);
    assert.equal(error?.code, 'ERR_PROXY_RESOLVER_STAGE_TIMEOUT');
  },
);

// Writers of a chunked body that never ends, one piece each time they are called:
// - trailer: its chunks end at once, its trailer never, each piece a whole field;
// - chunks: chunks of 1 KiB without end, each piece ending inside a chunk's data.
const ENDLESS = {
  trailer: () => {
    let started = false;
    return () => {
      const field = `x-more: ${'x'.repeat(1024)}\r\n`;
      if (started) return field;
      started = true;
      return `0\r\n${field}`;
    };
  },
  chunks: () => {
    const data = 'x'.repeat(1024);
    let started = false;
    return () => {
      const piece = `${started ? `${data.slice(512)}\r\n` : ''}400\r\n${data.slice(0, 512)}`;
      started = true;
      return piece;
    };
  },
};

// A proxy that answers every request with a 407 whose chunked body never ends, written a piece
// at a time, so that what the agent reads ends where the pieces do.
async function startEndless407Proxy(endless) {
  const sockets = new Set();
  const server = net.createServer((socket) => {
    sockets.add(socket);
    socket.on('error', () => {});
    socket.once('data', () => {
      socket.write(
        'HTTP/1.1 407 Proxy Authentication Required\r\n' +
          'Proxy-Authenticate: Basic realm="endless"\r\nTransfer-Encoding: chunked\r\n\r\n',
      );
      const next = endless();
      const timer = setInterval(() => socket.write(next()), 1);
      socket.once('close', () => clearInterval(timer));
    });
    socket.once('close', () => sockets.delete(socket));
  });
  const port = await listen(server);
  return {
    entry: `PROXY 127.0.0.1:${port}`,
    close: () => {
      for (const socket of sockets) socket.destroy();
      return new Promise((resolve) => server.close(resolve));
    },
  };
}

// Read past, a 407's body is bounded like its head: an endless one is the answer (an http:
// request's response, a CONNECT's coded refusal) long before the proxy-answer deadline.
test('a 407 with an endless chunked body is no answer to read past', BOUNDED, async (t) => {
  for (const [kind, endless] of Object.entries(ENDLESS)) {
    await t.test(kind, async (sub) => {
      const proxy = await startEndless407Proxy(endless);
      sub.after(() => proxy.close());
      answerEntries(proxy.entry);
      const agent = agentFor(sub, { timeouts: { connect: 2000, proxyAnswer: 30_000 } });
      const plain = await new Promise((resolve, reject) => {
        const request = http.get(origin.url, { agent }, (response) => {
          response.destroy();
          resolve(response.statusCode);
        });
        request.on('error', reject);
      });
      assert.equal(plain, 407);
      const secure = await new Promise((resolve) => {
        https.get('https://127.0.0.1:9/', { agent }).on('error', resolve);
      });
      assert.equal(secure.code, 'ERR_PROXY_RESOLVER_TUNNEL_REFUSED');
      assert.equal(secure.statusCode, 407);
    });
  }
});

// A keep-alive 407 offering Negotiate, the connection reset right after it: gone before the
// agent has its next leg.
async function startResetAfter407Proxy() {
  const server = net.createServer((socket) => {
    socket.on('error', () => {});
    socket.once('data', () => {
      const body = 'authenticate first';
      socket.write(
        'HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Negotiate\r\n' +
          `Content-Length: ${body.length}\r\n\r\n${body}`,
        () => socket.resetAndDestroy(),
      );
    });
  });
  const port = await listen(server);
  return {
    entry: `PROXY 127.0.0.1:${port}`,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}

test(
  'a 407 whose connection is reset while the next leg is made is the answer',
  BOUNDED,
  async (t) => {
    const proxy = await startResetAfter407Proxy();
    t.after(() => proxy.close());
    answerEntries(proxy.entry);
    const agent = agentFor(t);
    const answer = await send(origin.url, { agent });
    assert.equal(answer.statusCode, 407);
    assert.equal(answer.body, 'authenticate first');
  },
);

test('useSystemProxy refusing options of the dispatcher: nothing installed, nothing open', () => {
  const api = createPromiseApi(addon);
  const useSystemProxy = systemProxyOver(agentOver(api), dispatcherOver(api));
  const found = http.globalAgent;
  assert.throws(() => useSystemProxy({ keepAlive: 'yes' }), { code: 'ERR_INVALID_ARG_TYPE' });
  assert.equal(http.globalAgent, found);
  assertNothingOpen(fake);
});

// Escapes that decode are decoded; a stray '%' stays as written, as curl leaves it.
test('credentials in a proxy URL: percent-decoded where they decode, as written elsewhere', () => {
  const cases = [
    { written: 'u:p%40ss', username: 'u', password: 'p@ss' },
    { written: 'u:%zz', username: 'u', password: '%zz' },
    { written: '%:100%', username: '%', password: '100%' },
    { written: 'j%C3%BCrg:%e9%41', username: 'j\u00fcrg', password: '%e9A' },
  ];
  for (const { written, username, password } of cases) {
    const entry = parseEntry(`PROXY http://${written}@127.0.0.1:3128`);
    assert.equal(entry.supported, true, written);
    assert.deepEqual(entry.writtenCredentials, { username, password }, written);
  }
});
