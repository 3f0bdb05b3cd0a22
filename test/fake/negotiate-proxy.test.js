'use strict';

// requestThroughNegotiateProxy over the scriptable platform against a proxy whose answers the
// test scripts: which legs go out, on which connection, and what becomes of each answer.
const { describe, test, before, after, beforeEach } = require('node:test');
const assert = require('node:assert/strict');
const addon = require('../helpers/addon');
const { createPromiseApi } = require('../../lib/create-promise-api');
const { startOrigins, certificateFor } = require('../helpers/squid-proxy');
const { startScriptedProxy, negotiateBytes } = require('../helpers/scripted-proxy');
const { INITIALIZE } = require('../helpers/negotiate');

const fake = addon.FakePlatform;
const api = createPromiseApi(addon);
const CONTINUE_NEEDED = 0x00090312;
const CHALLENGE = Buffer.from('the proxy challenge');
const FINAL = Buffer.from('the proxy final token');
const OPTIONS = { spn: 'HTTP/proxy.test' };
const CHALLENGE_HEADER = { 'proxy-authenticate': `Negotiate ${CHALLENGE.toString('base64')}` };

// Answers the first request with `first`, each later one with `rest(request)`.
function firstThen(first, rest) {
  let asked = 0;
  return (request) => (++asked === 1 ? first : rest(request));
}
// Lets a request through: a tunnel for a CONNECT, else the proxy's own 200.
const onward = (request) =>
  request.method === 'CONNECT' ? { tunnel: true } : { status: 200, body: 'through' };

// A test's own bound on a wait that must end, so that a connection left open fails the test
// rather than hanging the suite.
async function closedOrFail(proxy) {
  let timer;
  const stuck = new Promise((resolve, reject) => {
    timer = setTimeout(() => reject(new Error('the connection to the proxy stayed open')), 5000);
  });
  try {
    await Promise.race([proxy.idle(), stuck]);
  } finally {
    clearTimeout(timer);
  }
}

describe('requestThroughNegotiateProxy', () => {
  const state = {};
  before(async () => {
    state.origins = await startOrigins();
    // A certificate for the proxy's own name only.
    state.proxyCertificate = certificateFor(['DNS:localhost']);
  });
  after(() => state.origins.close());
  beforeEach(() => fake.resetFakes());

  // Every call, whatever its outcome, leaves no connection open at the proxy and no handle of
  // the package. Resolves with the call's outcome, { result } or { error }, and what the proxy saw.
  const attempt = async (answer, targetUrl, options = OPTIONS, proxyOptions = {}) => {
    const proxy = await startScriptedProxy(answer, proxyOptions);
    try {
      const proxyUrl = proxyOptions.url?.(proxy) ?? proxy.url;
      const outcome = await api
        .requestThroughNegotiateProxy(proxyUrl, targetUrl, { ca: state.origins.ca, ...options })
        .then(
          (result) => ({ result }),
          (error) => ({ error }),
        );
      return { ...outcome, requests: proxy.requests, connections: proxy.connections() };
    } finally {
      await closedOrFail(proxy);
      await proxy.close();
      assert.equal(fake.ledger().securityHandles, 0, 'the context outlived the request');
    }
  };
  const through = async (...args) => {
    const { result, error, requests } = await attempt(...args);
    if (error) throw error;
    return { result, requests };
  };
  const continued = () =>
    fake
      .takeNegotiateCalls()
      .filter(({ operation }) => operation === 'ContinueSecurityContext')
      .map(({ text }) => text.split('|')[1]);

  test('three legs on a connection: token, challenge, answer; plain and in CONNECT', async (t) => {
    for (const [label, targetUrl, body] of [
      ['plain HTTP', () => state.origins.httpUrl, 'answered by the proxy'],
      ['CONNECT', () => state.origins.httpsUrl, 'secure origin: GET /secure'],
    ]) {
      await t.test(label, async () => {
        fake.setNegotiateScript({
          initializeStatus: CONTINUE_NEEDED,
          continueStatus: 0,
          continueTokenLength: 30,
        });
        const { result, requests } = await through((request) => {
          const token = negotiateBytes(request.headers['proxy-authorization']);
          if (token.length === 40) {
            // A body longer than any one read, which a CONNECT answer leaves on the socket.
            return {
              status: 407,
              body: 'x'.repeat(100000),
              headers: {
                'proxy-authenticate': [
                  'Basic realm="proxy"',
                  `Negotiate ${CHALLENGE.toString('base64')}`,
                ],
              },
            };
          }
          return request.method === 'CONNECT' ? { tunnel: true } : { status: 200, body };
        }, targetUrl());
        assert.deepEqual(
          [result.statusCode, result.body.toString(), result.done, result.mutual],
          [200, body, true, false],
        );
        assert.deepEqual(
          requests.map(({ connection }) => connection),
          [1, 1],
        );
        assert.deepEqual(
          requests.map(({ headers }) => negotiateBytes(headers['proxy-authorization']).length),
          [40, 30],
        );
        assert.deepEqual(continued(), [CHALLENGE.toString('latin1')]);
      });
    }
  });

  test("a 2xx's final token is verified: mutual, or rejected if the package refuses", async (t) => {
    for (const header of ['proxy-authenticate', 'proxy-authentication-info']) {
      await t.test(`in ${header}`, async () => {
        fake.setNegotiateScript({ initializeStatus: CONTINUE_NEEDED, continueStatus: 0 });
        const { result } = await through(
          () => ({
            status: 200,
            body: 'ok',
            headers: { [header]: `Negotiate ${FINAL.toString('base64')}` },
          }),
          state.origins.httpUrl,
        );
        assert.deepEqual([result.statusCode, result.done, result.mutual], [200, true, true]);
        assert.deepEqual(continued(), [FINAL.toString('latin1')]);
      });
    }
    await t.test('refused', async () => {
      fake.setNegotiateScript({ initializeStatus: CONTINUE_NEEDED, continueStatus: -2146893048 });
      await assert.rejects(
        through(
          () => ({
            status: 200,
            body: 'ok',
            headers: { 'proxy-authenticate': `Negotiate ${FINAL.toString('base64')}` },
          }),
          state.origins.httpUrl,
        ),
        { message: `${INITIALIZE}-2146893048`, status: -2146893048 },
      );
    });
    await t.test('a 2xx without one is accepted, unverified', async () => {
      fake.setNegotiateScript({ initializeStatus: CONTINUE_NEEDED });
      const { result } = await through(() => ({ status: 200, body: 'ok' }), state.origins.httpUrl);
      assert.deepEqual([result.statusCode, result.done, result.mutual], [200, false, false]);
      assert.deepEqual(continued(), []);
    });
  });

  test('answers the conversation cannot go on from', async (t) => {
    await t.test('a 407 without a challenge is returned as it came', async () => {
      fake.setNegotiateScript({ initializeStatus: CONTINUE_NEEDED });
      const { result, requests } = await through(
        () => ({ status: 407, body: 'denied', headers: { 'proxy-authenticate': 'Negotiate' } }),
        state.origins.httpUrl,
      );
      assert.deepEqual(
        [result.statusCode, result.body.toString(), result.done, result.mutual],
        [407, 'denied', false, false],
      );
      assert.equal(requests.length, 1);
    });
    await t.test('the proxy closes the connection after its challenge', async () => {
      fake.setNegotiateScript({ initializeStatus: CONTINUE_NEEDED, continueTokenLength: 30 });
      await assert.rejects(
        through(
          () => ({
            status: 407,
            close: true,
            headers: { 'proxy-authenticate': `Negotiate ${CHALLENGE.toString('base64')}` },
          }),
          state.origins.httpUrl,
        ),
        {
          message:
            /^The proxy closed the connection during the Negotiate conversation$|socket hang up/,
          code: /^(?:ERR_PROXY_RESOLVER_CONNECTION_CLOSED|ECONNRESET)$/,
        },
      );
    });
    await t.test('the first leg fails: nothing is sent', async () => {
      fake.setNegotiateScript({ acquireStatus: -2146893042 });
      let asked = 0;
      await assert.rejects(
        through(() => {
          asked += 1;
          return { status: 200 };
        }, state.origins.httpUrl),
        { status: -2146893042 },
      );
      assert.equal(asked, 0);
    });
  });

  test('the request line names the target without its user-info or fragment', async (t) => {
    const origin = new URL(state.origins.httpsUrl);
    for (const [label, targetUrl, line, body] of [
      [
        'plain HTTP',
        'http://user:secret@origin.test/p?q=1#frag',
        'http://origin.test/p?q=1',
        'through',
      ],
      [
        'CONNECT',
        `https://user:secret@${origin.host}/secure#frag`,
        origin.host,
        'secure origin: GET /secure',
      ],
    ]) {
      await t.test(label, async () => {
        fake.setNegotiateScript({ initializeStatus: 0 });
        const { result, requests } = await through(onward, targetUrl);
        assert.deepEqual([result.statusCode, result.body.toString()], [200, body]);
        assert.equal(requests[0].target, line);
        assert.ok(!/secret|frag|authorization: basic/i.test(requests[0].head), requests[0].head);
      });
    }
  });

  test('no Proxy-Authorization once the package has nothing more to send', async () => {
    fake.setNegotiateScript({
      initializeStatus: CONTINUE_NEEDED,
      continueStatus: 0,
      continueTokenLength: 0,
    });
    const { result, requests } = await through(
      firstThen({ status: 407, headers: CHALLENGE_HEADER }, onward),
      state.origins.httpUrl,
    );
    assert.deepEqual([result.statusCode, result.done], [200, true]);
    assert.deepEqual(
      requests.map(({ headers }) => 'proxy-authorization' in headers),
      [true, false],
    );
  });

  test('a chunked 407 is read whole on both paths; a byte past it is refused', async (t) => {
    const chunked = (ending) =>
      'HTTP/1.1 407 Proxy Authentication Required\r\n' +
      `Proxy-Authenticate: Negotiate ${CHALLENGE.toString('base64')}\r\n` +
      'Transfer-Encoding: chunked\r\n\r\n' +
      `5;name=value\r\nhello\r\n0\r\nX-Trailer: t\r\n\r\n${ending}`;
    const cutShort =
      'HTTP/1.1 407 Proxy Authentication Required\r\n' +
      `Proxy-Authenticate: Negotiate ${CHALLENGE.toString('base64')}\r\nContent-Length: 10\r\n\r\n`;
    const OVERRUN = 'ERR_PROXY_RESOLVER_ANSWER_OVERRUN';
    const CUT_SHORT = 'ERR_PROXY_RESOLVER_ANSWER_CUT_SHORT';
    // [label, target, first answer, what the call gives: a status, or the error's code and text]
    const CASES = [
      [
        'plain, chunks longer than a read',
        state.origins.httpUrl,
        { status: 407, headers: CHALLENGE_HEADER, chunks: ['x'.repeat(70000), 'y'.repeat(50000)] },
        200,
      ],
      [
        'CONNECT, chunks longer than a read',
        state.origins.httpsUrl,
        { status: 407, headers: CHALLENGE_HEADER, chunks: ['x'.repeat(70000), 'y'.repeat(50000)] },
        200,
      ],
      ['CONNECT, an extension and a trailer', state.origins.httpsUrl, { raw: chunked('') }, 200],
      [
        'CONNECT, a byte past the chunked body',
        state.origins.httpsUrl,
        { raw: chunked('H') },
        { code: OVERRUN, message: /^The proxy sent more than its 407 answer on the connection$/ },
      ],
      [
        'CONNECT, a byte past the length',
        state.origins.httpsUrl,
        { status: 407, headers: { ...CHALLENGE_HEADER, 'content-length': 2 }, body: 'abc' },
        { code: OVERRUN, message: /^The proxy sent more than its 407 answer on the connection$/ },
      ],
      [
        'CONNECT, the proxy closes before the length',
        state.origins.httpsUrl,
        { raw: `${cutShort}abc`, close: true },
        {
          code: CUT_SHORT,
          message: /^The proxy closed the connection in the middle of its answer$/,
        },
      ],
    ];
    for (const [label, targetUrl, first, outcome] of CASES) {
      await t.test(label, async () => {
        fake.setNegotiateScript({ initializeStatus: CONTINUE_NEEDED, continueStatus: 0 });
        const { result, error, requests } = await attempt(firstThen(first, onward), targetUrl);
        if (typeof outcome === 'object') {
          assert.match(error?.message ?? 'resolved', outcome.message);
          assert.equal(error.code, outcome.code);
          return;
        }
        assert.ifError(error);
        assert.equal(result.statusCode, outcome);
        assert.deepEqual(
          requests.map(({ connection }) => connection),
          [1, 1],
        );
      });
    }
    await t.test('a chunked 407 the conversation cannot answer comes with its body', async () => {
      fake.setNegotiateScript({ initializeStatus: CONTINUE_NEEDED });
      const { result } = await through(
        () => ({
          status: 407,
          chunks: ['den', 'ied'],
          headers: { 'proxy-authenticate': 'Negotiate' },
        }),
        state.origins.httpsUrl,
      );
      assert.deepEqual([result.statusCode, result.body.toString()], [407, 'denied']);
    });
  });

  test('a package that keeps asking for legs is stopped after ten', async () => {
    fake.setNegotiateScript({ initializeStatus: CONTINUE_NEEDED, continueStatus: CONTINUE_NEEDED });
    const { error, requests } = await attempt(
      () => ({ status: 407, headers: CHALLENGE_HEADER }),
      state.origins.httpUrl,
    );
    assert.equal(error?.code, 'ERR_PROXY_RESOLVER_TOO_MANY_LEGS');
    assert.equal(error.message, 'The proxy asked for more than 10 Negotiate legs');
    assert.equal(requests.length, 10);
  });

  // Without a deadline of its own the call would wait for ever: the test's bound fails it instead.
  test('a deadline ends every wait: timeout or abort, the connection and the context closed', {
    timeout: 30000,
  }, async (t) => {
    const short407 = {
      raw:
        'HTTP/1.1 407 Proxy Authentication Required\r\nContent-Length: 100\r\n' +
        `Proxy-Authenticate: Negotiate ${CHALLENGE.toString('base64')}\r\n\r\nshort`,
    };
    // [label, target, the proxy's answer]
    const STALLS = [
      ['a silent proxy', state.origins.httpUrl, { raw: '' }],
      [
        'CONNECT 200, then silence',
        state.origins.httpsUrl,
        { raw: 'HTTP/1.1 200 Connection established\r\n\r\n' },
      ],
      ['headers fed a byte at a time', state.origins.httpUrl, { drip: true }],
      ['a 407 shorter than its Content-Length', state.origins.httpUrl, short407],
      ['a 407 to CONNECT shorter than its Content-Length', state.origins.httpsUrl, short407],
    ];
    const reason = new Error('the caller gave up');
    for (const [label, targetUrl, stall] of STALLS) {
      await t.test(`${label}: the timeout`, async () => {
        fake.setNegotiateScript({ initializeStatus: CONTINUE_NEEDED });
        const { error, requests } = await attempt(() => stall, targetUrl, {
          ...OPTIONS,
          timeout: 300,
        });
        assert.equal(error?.code, 'ERR_PROXY_RESOLVER_TIMEOUT', String(error));
        assert.equal(error.message, 'The request through the proxy did not finish within 300 ms');
        assert.equal(requests.length, 1);
      });
      await t.test(`${label}: an abort`, async () => {
        fake.setNegotiateScript({ initializeStatus: CONTINUE_NEEDED });
        const controller = new AbortController();
        const { error } = await attempt(
          () => {
            setTimeout(() => controller.abort(reason), 100);
            return stall;
          },
          targetUrl,
          { ...OPTIONS, signal: controller.signal },
        );
        assert.deepEqual(
          [error?.name, error?.code, error?.cause],
          ['AbortError', 'ABORT_ERR', reason],
        );
      });
    }
    await t.test('a signal aborted already: nothing is sent', async () => {
      const { error, connections } = await attempt(onward, state.origins.httpUrl, {
        ...OPTIONS,
        signal: AbortSignal.abort(reason),
      });
      assert.deepEqual([error?.code, error?.cause, connections], ['ABORT_ERR', reason, 0]);
      assert.deepEqual(fake.takeNegotiateCalls(), []);
    });
    await t.test('refused options', async () => {
      for (const [options, code] of [
        [{ timeout: 0 }, 'ERR_OUT_OF_RANGE'],
        [{ timeout: -1 }, 'ERR_OUT_OF_RANGE'],
        [{ timeout: NaN }, 'ERR_OUT_OF_RANGE'],
        [{ timeout: 2 ** 31 }, 'ERR_OUT_OF_RANGE'],
        [{ timeout: '300' }, 'ERR_INVALID_ARG_TYPE'],
        [{ signal: {} }, 'ERR_INVALID_ARG_TYPE'],
      ]) {
        const { error, connections } = await attempt(onward, state.origins.httpUrl, {
          ...OPTIONS,
          ...options,
        });
        assert.deepEqual([error?.code, connections], [code, 0], JSON.stringify(options));
      }
    });
  });

  test('an https: proxy speaks TLS, checked against its name; other schemes refused', async (t) => {
    const tls = { tls: state.proxyCertificate };
    const ca = [state.proxyCertificate.cert, state.origins.ca];
    for (const [label, targetUrl, body] of [
      ['plain HTTP', state.origins.httpUrl, 'through'],
      ['CONNECT', state.origins.httpsUrl, 'secure origin: GET /secure'],
    ]) {
      await t.test(label, async () => {
        fake.setNegotiateScript({ initializeStatus: 0 });
        const { result, requests } = await through(
          onward,
          targetUrl,
          { ...OPTIONS, ca },
          { ...tls, url: (proxy) => `https://localhost:${proxy.port}` },
        );
        assert.deepEqual([result.statusCode, result.body.toString()], [200, body]);
        assert.equal(negotiateBytes(requests[0].headers['proxy-authorization']).length, 40);
      });
    }
    // [label, proxy URL, options, the error's code]
    const REFUSED = [
      [
        'a certificate for another name',
        (proxy) => `https://127.0.0.1:${proxy.port}`,
        { ca },
        'ERR_TLS_CERT_ALTNAME_INVALID',
      ],
      [
        'a certificate the caller does not trust',
        (proxy) => `https://localhost:${proxy.port}`,
        {},
        'DEPTH_ZERO_SELF_SIGNED_CERT',
      ],
    ];
    for (const [label, url, options, code] of REFUSED) {
      await t.test(label, async () => {
        const { error, requests } = await attempt(
          onward,
          state.origins.httpUrl,
          { ...OPTIONS, ...options },
          { ...tls, url },
        );
        assert.deepEqual([error?.code, requests.length], [code, 0]);
      });
    }
    await t.test('the default ports', async () => {
      // Nothing listens on either port of the loopback address.
      for (const [proxyUrl, port] of [
        ['https://127.0.0.1', 443],
        ['http://127.0.0.1', 80],
      ]) {
        const error = await api
          .requestThroughNegotiateProxy(proxyUrl, state.origins.httpUrl, OPTIONS)
          .then(
            () => null,
            (failure) => failure,
          );
        assert.deepEqual([error?.code, error?.port], ['ECONNREFUSED', port], proxyUrl);
      }
    });
    await t.test('other schemes, before connecting', async () => {
      for (const scheme of ['socks5:', 'socks5h:', 'socks4:', 'ftp:', 'ws:']) {
        const { error, connections } = await attempt(onward, state.origins.httpUrl, OPTIONS, {
          url: (proxy) => `${scheme}//127.0.0.1:${proxy.port}`,
        });
        assert.deepEqual(
          [error?.name, error?.code, connections],
          ['TypeError', 'ERR_INVALID_ARG_VALUE', 0],
          scheme,
        );
        assert.equal(error.message, "The argument 'proxyUrl' must be an http: or https: URL");
      }
      assert.deepEqual(fake.takeNegotiateCalls(), []);
    });
  });

  test('TLS in the tunnel is checked for the target: the proxy cannot pass for it', async (t) => {
    // The proxy answers each CONNECT itself, with a certificate for its own name only.
    const impersonate = () => ({ tunnel: state.proxyCertificate });
    const options = { ...OPTIONS, ca: state.proxyCertificate.cert };
    const url = (proxy) => `http://localhost:${proxy.port}`;
    for (const targetUrl of [
      'https://127.0.0.2:8443/',
      'https://[::2]:8443/',
      'https://origin.test:8443/',
    ]) {
      await t.test(targetUrl, async () => {
        fake.setNegotiateScript({ initializeStatus: 0 });
        const { result, error, requests } = await attempt(impersonate, targetUrl, options, { url });
        assert.equal(error?.code, 'ERR_TLS_CERT_ALTNAME_INVALID', `resolved ${result?.statusCode}`);
        assert.equal(requests[0].method, 'CONNECT');
      });
    }
    await t.test('the name the certificate is for passes', async () => {
      fake.setNegotiateScript({ initializeStatus: 0 });
      const { result } = await through(impersonate, 'https://localhost:8443/', options, { url });
      assert.deepEqual([result.statusCode, result.body.toString()], [200, 'the proxy']);
    });
  });
});
