'use strict';

// The Negotiate context and the proxy helper against real peers on 127.0.0.1: squid demanding
// Kerberos Negotiate (curl proves it first in negotiate-proxy-peers.test.js) and a mutual
// authentication acceptor. Each conversation runs in a child process with the realm's Kerberos
// environment.
const { describe, test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { execFile } = require('node:child_process');
const path = require('node:path');
const { usingRealm, missingPrograms } = require('../helpers/kerberos-realm');
const net = require('node:net');
const {
  startSquid,
  startOrigins,
  missingSquid,
  certificateFor,
} = require('../helpers/squid-proxy');
const { startAcceptor, missingGssapiBindings } = require('../helpers/gss-acceptor');

const FIXTURE = path.join(__dirname, '..', 'fixtures', 'negotiate-conversation.js');
const missingKerberos = missingPrograms();
const noRealm = missingKerberos.length
  ? `Kerberos packages absent (${missingKerberos.join(', ')})`
  : false;
const noSquid = missingSquid().length
  ? `squid is not installed (${missingSquid().join(', ')})`
  : false;

// SEC_E_LOGON_DENIED and SEC_E_NO_CREDENTIALS (no such service in the realm), as the package
// reports them.
const LOGON_DENIED = 0x8009030c | 0;
const NO_CREDENTIALS = 0x8009030e | 0;
const PLATFORM = 'ERR_PROXY_RESOLVER_PLATFORM';

// Asynchronous, as squid's origins answer from this process. Resolves with the parsed answer
// and the child's whole output, which the tests search for the password. The child ends by
// itself: a socket or timer the helper left open would keep it until the timeout kills it.
function converse(realm, request, env = {}) {
  return new Promise((resolve, reject) => {
    execFile(
      process.execPath,
      [FIXTURE, JSON.stringify(request)],
      {
        env: { ...process.env, ...realm.env, ...env, PROXY_RESOLVER_ADDON: '' },
        encoding: 'utf8',
        timeout: 30000,
      },
      (error, stdout, stderr) => {
        if (error) reject(new Error(`${error.message}\n${stderr}`));
        else resolve({ answer: JSON.parse(stdout), output: stdout + stderr });
      },
    );
  });
}

describe('requestThroughNegotiateProxy through squid with Kerberos Negotiate', {
  skip: noRealm || noSquid,
}, () => {
  const state = usingRealm();
  before(async () => {
    state.origins = await startOrigins();
    state.proxy = await startSquid(state.realm);
  });
  after(async () => {
    await state.proxy?.close();
    await state.origins?.close();
  });

  const through = (targetUrl, extra = {}, env = {}) =>
    converse(
      state.realm,
      { mode: 'proxy', proxyUrl: state.proxy.url, targetUrl, ca: state.origins.ca, ...extra },
      env,
    );
  const principal = () => `${state.realm.user}@${state.realm.realm}`;

  test('fetches a plain and an https origin; squid logs the principal', async (t) => {
    t.diagnostic(`squid ${state.proxy.version}`);
    // With explicit credentials: no ticket in the cache, the password goes to the package.
    const credentials = { username: state.realm.user, password: state.realm.password };
    for (const [label, url, body, method, extra, env] of [
      [
        'plain HTTP, cached ticket',
        state.origins.httpUrl,
        'plain origin: GET /plain',
        'GET',
        {},
        {},
      ],
      [
        'HTTPS through CONNECT, cached ticket',
        state.origins.httpsUrl,
        'secure origin: GET /secure',
        'CONNECT',
        {},
        {},
      ],
      [
        'plain HTTP, password',
        state.origins.httpUrl,
        'plain origin: GET /plain',
        'GET',
        credentials,
        { KRB5CCNAME: state.emptyCache },
      ],
      [
        'HTTPS through CONNECT, password',
        state.origins.httpsUrl,
        'secure origin: GET /secure',
        'CONNECT',
        credentials,
        { KRB5CCNAME: state.emptyCache },
      ],
    ]) {
      if (!extra.username) state.realm.kinit();
      const logged = state.proxy.accessLog().length;
      const { answer, output } = await through(url, extra, env);
      assert.equal(answer.statusCode, 200, `${label}: ${JSON.stringify(answer)}`);
      assert.equal(answer.body, body, label);
      // squid's 200 carries no final token: the package has not reported completion, and nothing
      // was verified.
      assert.deepEqual([answer.done, answer.mutual], [false, false], label);
      assert.ok(!output.includes(state.realm.password), `${label}: the password in the output`);
      const byPrincipal = (line) =>
        line.includes(` ${method} `) && line.includes(` ${principal()} `);
      const lines = await state.proxy.loggedAfter(logged, byPrincipal);
      assert.ok(
        lines.some(byPrincipal),
        `${label}: no ${method} by ${principal()} in\n${lines.join('\n')}`,
      );
      t.diagnostic(`${label}: 200 in ${answer.milliseconds} ms`);
    }
  });

  test("a wrong password and an unknown service fail with the package's errors", async () => {
    const wrongPassword = await through(
      state.origins.httpUrl,
      { username: state.realm.user, password: 'not the password' },
      { KRB5CCNAME: state.emptyCache },
    );
    assert.deepEqual(wrongPassword.answer, {
      error: `Error acquiring security credentials handle ${LOGON_DENIED}`,
      status: LOGON_DENIED,
      code: PLATFORM,
    });
    assert.ok(!wrongPassword.output.includes('not the password'));

    state.realm.kinit();
    const unknownService = await through(state.origins.httpUrl, { spn: 'HTTP/unknown.localhost' });
    assert.deepEqual(unknownService.answer, {
      error: `Error initializing security context ${NO_CREDENTIALS}`,
      status: NO_CREDENTIALS,
      code: PLATFORM,
    });
    for (const line of state.proxy.accessLog().concat(state.proxy.cacheLog().split('\n'))) {
      assert.ok(!line.includes(state.realm.password) && !line.includes('not the password'), line);
    }
  });
  test("the request line carries neither the target's user-info nor its fragment", async () => {
    state.realm.kinit();
    const target = new URL(state.origins.httpUrl);
    const logged = state.proxy.accessLog().length;
    const { answer } = await through(`http://user:secret@${target.host}/plain?q=1#frag`);
    assert.deepEqual(
      [answer.statusCode, answer.body],
      [200, 'plain origin: GET /plain?q=1'],
      JSON.stringify(answer),
    );
    const [line, ...more] = await state.proxy.loggedAfter(logged, (entry) =>
      entry.includes(' GET '),
    );
    assert.deepEqual(more, []);
    // squid leaves the query out of its log.
    assert.ok(line.includes(` GET http://${target.host}/plain? ${principal()} `), line);
    assert.ok(!/secret|frag/.test(line), line);
  });

  test('a timeout or abort ends a wait on a silent origin; squid sees it close', async (t) => {
    // Accepts and never answers: the TLS handshake inside the tunnel waits.
    const held = new Set();
    const silent = net.createServer((socket) => held.add(socket));
    await new Promise((resolve) => silent.listen(0, '127.0.0.1', resolve));
    const silentHost = `127.0.0.1:${silent.address().port}`;
    t.after(() => {
      for (const socket of held) socket.destroy();
      silent.close();
    });
    state.realm.kinit();
    for (const [label, extra, code] of [
      ['the timeout', { timeout: 1000 }, 'ERR_PROXY_RESOLVER_TIMEOUT'],
      ['an abort', { abortAfter: 1000 }, 'ABORT_ERR'],
    ]) {
      const logged = state.proxy.accessLog().length;
      const { answer } = await through(`https://${silentHost}/`, extra);
      assert.equal(answer.code, code, `${label}: ${JSON.stringify(answer)}`);
      // squid logs a CONNECT once its tunnel has closed, which only the client's close ends here.
      const tunnel = (line) => line.includes(` CONNECT ${silentHost} `);
      const lines = await state.proxy.loggedAfter(logged, tunnel);
      assert.ok(lines.some(tunnel), `${label}: squid logged no closed tunnel to ${silentHost}`);
    }
  });

  test('an https: proxy: the conversation inside TLS to squid, checked for its name', async (t) => {
    const certificate = certificateFor(['DNS:localhost']);
    const secureProxy = await startSquid(state.realm, { tls: certificate });
    t.after(() => secureProxy.close());
    state.realm.kinit();
    const ca = [state.origins.ca, certificate.cert];
    for (const [url, body, method] of [
      [state.origins.httpUrl, 'plain origin: GET /plain', 'GET'],
      [state.origins.httpsUrl, 'secure origin: GET /secure', 'CONNECT'],
    ]) {
      const { answer } = await converse(state.realm, {
        mode: 'proxy',
        proxyUrl: secureProxy.url,
        targetUrl: url,
        ca,
      });
      assert.deepEqual([answer.statusCode, answer.body], [200, body], JSON.stringify(answer));
      const byPrincipal = (line) =>
        line.includes(` ${method} `) && line.includes(` ${principal()} `);
      const lines = await secureProxy.loggedAfter(0, byPrincipal);
      assert.ok(lines.some(byPrincipal), lines.join('\n'));
    }
    // By its address the certificate does not name it, and without `ca` it is not trusted.
    const byAddress = secureProxy.url.replace('localhost', '127.0.0.1');
    for (const [proxyUrl, options, code] of [
      [byAddress, { ca }, 'ERR_TLS_CERT_ALTNAME_INVALID'],
      [secureProxy.url, {}, 'DEPTH_ZERO_SELF_SIGNED_CERT'],
    ]) {
      const { answer } = await converse(state.realm, {
        mode: 'proxy',
        proxyUrl,
        targetUrl: state.origins.httpUrl,
        spn: 'HTTP/localhost',
        ...options,
      });
      assert.equal(answer.code, code, JSON.stringify(answer));
    }
  });
});

describe('a Negotiate context against a mutual authentication acceptor', {
  skip: noRealm || missingGssapiBindings(),
}, () => {
  const state = usingRealm();
  before(async () => {
    state.acceptor = await startAcceptor(state.realm);
    state.realm.kinit();
  });
  after(() => state.acceptor?.close());

  const converseWith = (extra) =>
    converse(state.realm, {
      mode: 'direct',
      url: state.acceptor.url,
      spn: 'HTTP/localhost',
      ...extra,
    });

  test('the final token completes the context; a step after that is refused', async (t) => {
    const started = Date.now();
    const { answer } = await converseWith({});
    t.diagnostic(
      `first leg, request, final token of ${answer.finalTokenLength} bytes: ` +
        `${Date.now() - started} ms`,
    );
    // The acceptor saw mutual authentication asked for, and its AP-REP checked out.
    assert.deepEqual(answer.body, {
      principal: `${state.realm.user}@${state.realm.realm}`,
      mutual: true,
    });
    assert.equal(answer.first.done, false);
    assert.deepEqual(answer.final, { token: '', done: true });
    assert.equal(answer.afterDone, 'The Negotiate exchange is already complete');
  });

  test('a final token with a flipped byte rejects', async () => {
    for (const index of [0, 20, -1]) {
      const { answer } = await converseWith({ tamper: index });
      // The step with the final token rejects, as the package refused it.
      assert.match(
        answer.error ?? '',
        /^Error initializing security context -\d+$/,
        `byte ${index}: ${JSON.stringify(answer)}`,
      );
      assert.equal(typeof answer.status, 'number');
    }
  });
});
