'use strict';

// The agent over this system's settings (the proxy variables) through a real squid on loopback:
// the absolute form and CONNECT, sockets kept for later requests, Basic through squid's NCSA
// helper, an HTTPS proxy, and the target's certificate checked through the tunnel. Each squid
// is first proved with curl, so that a failure points at the agent.
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const https = require('node:https');
const { createAgent } = require('../../lib/agent');
const {
  startSquid,
  startOrigins,
  missingSquid,
  certificateFor,
} = require('../helpers/squid-proxy');
const { send } = require('../helpers/agent-requests');
const { curl } = require('../helpers/curl');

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
