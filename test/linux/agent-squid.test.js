'use strict';

// The agent over this system's settings (the proxy variables) through a real squid on loopback:
// the absolute form and CONNECT, sockets kept for later requests, Basic through squid's NCSA
// helper, an HTTPS proxy, the target's certificate checked through the tunnel, and an http:
// upgrade, which squid passes on only through a tunnel. Each squid
// is first proved with curl, so that a failure points at the agent.
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const https = require('node:https');
const { createAgent, createDispatcher } = require('../../lib/agent');
const {
  startSquid,
  startOrigins,
  missingSquid,
  certificateFor,
} = require('../helpers/squid-proxy');
const { send } = require('../helpers/agent-requests');
const { curl } = require('../helpers/curl');
const {
  startUpgradeOrigin,
  upgradeWithAgent,
  upgradeWithDispatcher,
} = require('../helpers/upgrade-origin');

const noCurl = spawnSync('curl', ['--version']).status === 0 ? false : 'curl is not installed';
const missing = missingSquid({ negotiate: false, basic: true });
const noSquid = missing.length ? `squid is not installed (${missing.join(', ')})` : false;

const PROXY_VARIABLES = ['http_proxy', 'https_proxy', 'HTTP_PROXY', 'HTTPS_PROXY', 'all_proxy'];
const NO_PROXY_VARIABLES = ['no_proxy', 'NO_PROXY', 'ALL_PROXY'];

// The proxy variables for the agents made until the next call.
function useProxy(url) {
  for (const name of [...PROXY_VARIABLES, ...NO_PROXY_VARIABLES]) delete process.env[name];
  process.env.http_proxy = url;
  process.env.https_proxy = url;
}

// Without blocking this process, whose origins answer it.
describe('the agent through squid on 127.0.0.1, curl as the reference client', {
  skip: noCurl || noSquid,
}, () => {
  let origins;
  let open;
  let basic;
  let secureProxy;
  const proxyCert = certificateFor(['DNS:localhost']);
  const saved = { ...process.env };
  const agents = [];
  const agentWith = (options) => {
    const agent = createAgent(options);
    agents.push(agent);
    return agent;
  };

  before(async () => {
    origins = await startOrigins();
    open = await startSquid(null);
    basic = await startSquid(null, { basic: { alice: 'wonder land' } });
    secureProxy = await startSquid(null, { tls: proxyCert });
  });
  after(async () => {
    for (const agent of agents) agent.destroy();
    process.env = saved;
    await Promise.all([origins, open, basic, secureProxy].map((peer) => peer?.close()));
  });

  it('curl reaches both origins through each squid', async () => {
    const CASES = [
      [['-x', open.url]],
      [['-x', basic.url, '--proxy-user', 'alice:wonder land']],
      [['-x', secureProxy.url, '--proxy-cacert', '-'], proxyCert.cert],
    ];
    for (const [args] of CASES) {
      const proxyArgs = args.map((arg) => (arg === '-' ? certFile(proxyCert.cert) : arg));
      const plain = await curl([...proxyArgs, origins.httpUrl]);
      assert.equal(plain.out, 'plain origin: GET /plain', plain.err);
      const secure = await curl([...proxyArgs, '--cacert', origins.caFile, origins.httpsUrl]);
      assert.equal(secure.out, 'secure origin: GET /secure', secure.err);
    }
  });

  it('http and https targets through PROXY, each kind on one kept connection', async () => {
    useProxy(open.url);
    const agent = agentWith();
    const logged = open.accessLog().length;
    for (const url of [origins.httpUrl, origins.httpsUrl]) {
      const ports = new Set();
      for (let n = 0; n < 3; n += 1) {
        const answer = await send(`${url}?${n}`, { agent, ca: origins.ca });
        assert.match(answer.body, /origin: GET \/(plain|secure)\?\d/);
        ports.add(answer.localPort);
      }
      assert.equal(ports.size, 1, `${url}: requests came on ${ports.size} connections`);
    }
    agent.destroy();
    const lines = await open.loggedAfter(logged, (line) => line.includes('CONNECT'));
    assert.equal(lines.filter((line) => line.includes(' GET http://127.0.0.1')).length, 3);
    assert.equal(lines.filter((line) => line.includes(' CONNECT 127.0.0.1')).length, 1);
  });

  it('Basic through the NCSA helper: the right password; a wrong one answered 407', async () => {
    useProxy(basic.url);
    const asked = [];
    const right = agentWith({
      credentials: (proxy) => {
        asked.push(proxy);
        return { username: 'alice', password: 'wonder land' };
      },
    });
    assert.equal((await send(origins.httpUrl, { agent: right })).statusCode, 200);
    assert.equal((await send(origins.httpsUrl, { agent: right, ca: origins.ca })).statusCode, 200);
    assert.deepEqual(asked, [
      { kind: 'PROXY', host: 'localhost', port: basic.port, url: `http://localhost:${basic.port}` },
    ]);
    const wrong = agentWith({ credentials: () => ({ username: 'alice', password: 'wonderland' }) });
    assert.equal((await send(origins.httpUrl, { agent: wrong })).statusCode, 407);
    const refused = await send(origins.httpsUrl, { agent: wrong, ca: origins.ca }).catch((e) => e);
    assert.equal(refused.code, 'ERR_PROXY_RESOLVER_TUNNEL_REFUSED');
    assert.equal(refused.statusCode, 407);
    assert.match(refused.headers['proxy-authenticate'], /^Basic /);
  });

  it('an HTTPS proxy, checked against its name with the roots given', async () => {
    useProxy(secureProxy.url);
    const agent = agentWith({ ca: proxyCert.cert });
    const answer = await send(origins.httpsUrl, { agent, ca: origins.ca });
    assert.equal(answer.body, 'secure origin: GET /secure');
    assert.equal((await send(origins.httpUrl, { agent })).body, 'plain origin: GET /plain');
    // Without its root the proxy is not trusted, and nothing else carries the request.
    const untrusted = await send(origins.httpUrl, { agent: agentWith() }).catch((e) => e);
    assert.equal(untrusted.code, 'ERR_PROXY_RESOLVER_NO_ROUTE');
    assert.equal(untrusted.attempts[0].error.code, 'DEPTH_ZERO_SELF_SIGNED_CERT');
  });

  it("the target's certificate through squid's tunnel must name the target", async () => {
    const other = certificateFor(['DNS:other.test']);
    const server = https.createServer(other, (request, response) => response.end('other'));
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    try {
      useProxy(open.url);
      const agent = agentWith();
      const url = `https://127.0.0.1:${server.address().port}/`;
      await assert.rejects(send(url, { agent, ca: other.cert }), {
        code: 'ERR_TLS_CERT_ALTNAME_INVALID',
      });
    } finally {
      server.closeAllConnections();
      await new Promise((resolve) => server.close(resolve));
    }
  });
  it('an http: upgrade through a tunnel, Basic on it; squid drops it when absolute', async () => {
    const origin = await startUpgradeOrigin();
    const dispatchers = [];
    try {
      const url = `${origin.url}/chat`;
      const upgrade = ['-i', '-H', 'Connection: Upgrade', '-H', 'Upgrade: echo', url];
      // curl holds the upgraded connection open until its deadline.
      const quick = ['--max-time', '1'];
      const absolute = await curl(['-x', open.url, ...upgrade]);
      assert.match(absolute.out, /^HTTP\/1\.1 200 .*plain \/chat$/s, absolute.err);
      for (const auth of [[open.url], [basic.url, '--proxy-user', 'alice:wonder land']]) {
        const tunnelled = await curl(['-p', '-x', ...auth, ...quick, ...upgrade]);
        assert.match(tunnelled.out, /HTTP\/1\.1 101 .*\r\n\r\nhello \/chat\n$/s, tunnelled.err);
      }
      for (const peer of [open, basic]) {
        useProxy(peer.url);
        const credentials = () => ({ username: 'alice', password: 'wonder land' });
        const logged = peer.accessLog().length;
        const agent = agentWith({ credentials });
        const dispatcher = createDispatcher({ credentials });
        dispatchers.push(dispatcher);
        assert.equal(await upgradeWithAgent(url, { agent }), 'hello /chat\nping\n');
        assert.equal(await upgradeWithDispatcher(url, dispatcher), 'hello /chat\nping\n');
        // Squid logs a tunnel once it has closed; the user is Basic's, or none.
        const user = peer === basic ? 'alice' : '-';
        const tunnel = new RegExp(` TCP_TUNNEL/200 .* CONNECT 127.0.0.1:${origin.port} ${user} `);
        const tunnels = (logLines) => logLines.filter((line) => tunnel.test(line));
        const lines = await peer.loggedAfter(logged, (_, __, all) => tunnels(all).length >= 2);
        assert.equal(tunnels(lines).length, 2, lines.join('\n'));
        assert.equal(lines.filter((line) => line.includes(' GET ')).length, 0, lines.join('\n'));
      }
    } finally {
      await Promise.all(dispatchers.map((dispatcher) => dispatcher.destroy()));
      await origin.close();
    }
  });
});

// A PEM in a file of its own for curl, removed at exit.
function certFile(pem) {
  const fs = require('node:fs');
  const os = require('node:os');
  const path = require('node:path');
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'proxy-resolver-agent-ca-'));
  process.on('exit', () => fs.rmSync(dir, { recursive: true, force: true }));
  const file = path.join(dir, 'ca.pem');
  fs.writeFileSync(file, pem);
  return file;
}
