'use strict';

// The agent through SOCKS servers on 127.0.0.1, named by the proxy variables: microsocks
// (SOCKS5, with and without RFC 1929 authentication), dante (SOCKS4 and SOCKS5) and the tests'
// own recording server, which shows what reached the proxy. Each server is first proved with
// curl, so that a failure points at the agent.
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const { createAgent } = require('../../lib/agent');
const { startOrigins } = require('../helpers/squid-proxy');
const {
  startMicrosocks,
  startDante,
  startRecordingSocks,
  missingSocksServers,
} = require('../helpers/socks-servers');
const { send } = require('../helpers/agent-requests');
const { curl } = require('../helpers/curl');

const noCurl = spawnSync('curl', ['--version']).status === 0 ? false : 'curl is not installed';
const missing = missingSocksServers();
const noServers = missing.length ? `not installed: ${missing.join(', ')}` : false;

const PROXY_VARIABLES = ['http_proxy', 'https_proxy', 'HTTPS_PROXY', 'all_proxy', 'ALL_PROXY'];

function useProxy(url) {
  for (const name of [...PROXY_VARIABLES, 'no_proxy', 'NO_PROXY']) delete process.env[name];
  process.env.http_proxy = url;
  process.env.https_proxy = url;
}

describe('the agent through SOCKS servers on 127.0.0.1, curl as the reference client', {
  skip: noCurl || noServers,
}, () => {
  const LOGIN = { username: 'sock user', password: 'p@ss word' };
  let origins;
  let microsocks;
  let guarded;
  let dante;
  let recording;
  const saved = { ...process.env };
  const agents = [];
  const agentWith = (options) => {
    const agent = createAgent(options);
    agents.push(agent);
    return agent;
  };
  // The origins by name, which only a proxy given the name (socks5h, 4a) resolves for us here.
  const named = (url) => url.replace('127.0.0.1', 'localhost');

  before(async () => {
    origins = await startOrigins();
    [microsocks, guarded, dante, recording] = await Promise.all([
      startMicrosocks(),
      startMicrosocks(LOGIN),
      startDante(),
      startRecordingSocks(),
    ]);
  });
  after(async () => {
    for (const agent of agents) agent.destroy();
    process.env = saved;
    const peers = [origins, microsocks, guarded, dante, recording];
    await Promise.all(peers.map((peer) => peer?.close()));
  });

  it('curl reaches both origins through each server, and dante takes no 4a name', async () => {
    const login = ['--proxy-user', `${LOGIN.username}:${LOGIN.password}`];
    const CASES = [
      ['--socks5-hostname', microsocks, []],
      ['--socks5-hostname', guarded, login],
      ['--socks5-hostname', dante, []],
      ['--socks4', dante, []],
      ['--socks4a', recording, []],
    ];
    for (const [flag, server, extra] of CASES) {
      const args = [flag, `127.0.0.1:${server.port}`, ...extra, '--cacert', origins.caFile];
      const plain = await curl([...args, named(origins.httpUrl)]);
      assert.equal(plain.out, 'plain origin: GET /plain', `${flag} ${server.port}: ${plain.err}`);
      const secure = await curl([...args, named(origins.httpsUrl)]);
      assert.equal(secure.out, 'secure origin: GET /secure', `${flag}: ${secure.err}`);
    }
    const refused = await curl(['--socks4a', `127.0.0.1:${dante.port}`, named(origins.httpUrl)]);
    assert.match(refused.err, /SOCKS4.*\(91\)/);
  });

  it('http and https targets through each kind of entry the variables name', async () => {
    // [proxy URL, target URL maker]: dante's SOCKS4 is given addresses, as it takes no names.
    const CASES = [
      [`socks5h://127.0.0.1:${microsocks.port}`, named],
      [`socks5://127.0.0.1:${dante.port}`, named],
      [`socks4://127.0.0.1:${dante.port}`, (url) => url],
      // socks:// is SOCKS4.
      [`socks://127.0.0.1:${dante.port}`, (url) => url],
    ];
    for (const [proxyUrl, target] of CASES) {
      useProxy(proxyUrl);
      const agent = agentWith();
      const plain = await send(target(origins.httpUrl), { agent });
      assert.equal(plain.body, 'plain origin: GET /plain', proxyUrl);
      const secure = await send(target(origins.httpsUrl), { agent, ca: origins.ca });
      assert.equal(secure.body, 'secure origin: GET /secure', proxyUrl);
    }
  });

  it('SOCKS5 and SOCKS4 send a name to the proxy, an address as an address', async () => {
    const CASES = [
      [`socks5h://127.0.0.1:${recording.port}`, 5, 5],
      [`socks4a://127.0.0.1:${recording.port}`, '4a', 4],
      [`socks://127.0.0.1:${recording.port}`, '4a', 4],
    ];
    for (const [proxyUrl, byName, byAddress] of CASES) {
      useProxy(proxyUrl);
      const agent = agentWith();
      const asked = recording.asked.length;
      await send(named(origins.httpsUrl), { agent, ca: origins.ca });
      await send(origins.httpUrl, { agent });
      const port = (url) => Number(new URL(url).port);
      assert.deepEqual(
        recording.asked.slice(asked).map(({ version, host, port: p }) => [version, host, p]),
        [
          [byName, 'localhost', port(origins.httpsUrl)],
          [byAddress, '127.0.0.1', port(origins.httpUrl)],
        ],
        proxyUrl,
      );
    }
    // A SOCKS4 server that takes no names refuses the 4a request, as it refused curl's.
    useProxy(`socks4://127.0.0.1:${dante.port}`);
    const error = await send(named(origins.httpUrl), { agent: agentWith() }).catch((e) => e);
    assert.equal(error.code, 'ERR_PROXY_RESOLVER_NO_ROUTE');
    assert.equal(error.attempts[0].error.code, 'ERR_PROXY_RESOLVER_SOCKS_REFUSED');
    assert.equal(error.attempts[0].error.reply, 91);
  });

  it("RFC 1929: credentials(proxy)'s user and password; a wrong one is coded", async () => {
    useProxy(`socks5h://127.0.0.1:${guarded.port}`);
    const asked = [];
    const agent = agentWith({
      credentials: (proxy) => {
        asked.push(proxy);
        return LOGIN;
      },
    });
    assert.equal((await send(named(origins.httpUrl), { agent })).statusCode, 200);
    const secure = await send(named(origins.httpsUrl), { agent, ca: origins.ca });
    assert.equal(secure.statusCode, 200);
    const url = `socks5://127.0.0.1:${guarded.port}`;
    assert.deepEqual(asked, [{ kind: 'SOCKS5', host: '127.0.0.1', port: guarded.port, url }]);
    for (const credentials of [() => ({ ...LOGIN, password: 'wrong' }), undefined]) {
      const refused = agentWith({ credentials });
      const error = await send(named(origins.httpUrl), { agent: refused }).catch((e) => e);
      assert.equal(error.code, 'ERR_PROXY_RESOLVER_NO_ROUTE');
      assert.equal(error.attempts[0].error.code, 'ERR_PROXY_RESOLVER_SOCKS_AUTHENTICATION');
      assert.ok(!error.message.includes('wrong') && !error.message.includes('sock user'));
    }
  });

  it('requests to one target share a kept connection through the proxy', async () => {
    useProxy(`socks5h://127.0.0.1:${recording.port}`);
    const agent = agentWith();
    for (const url of [origins.httpUrl, origins.httpsUrl]) {
      const asked = recording.asked.length;
      const ports = new Set();
      for (let n = 0; n < 3; n += 1) {
        ports.add((await send(`${url}?${n}`, { agent, ca: origins.ca })).localPort);
      }
      assert.equal(ports.size, 1, url);
      assert.equal(recording.asked.length, asked + 1, url);
    }
  });
});
