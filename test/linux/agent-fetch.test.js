'use strict';

// fetch through squid on 127.0.0.1 with the system's settings (the proxy variables), by a
// dispatcher given to fetch and by useSystemProxy() for every request of the process: plain
// http.get, https.get and fetch, with neither an agent nor a dispatcher, go through squid, and
// restore() puts back what was there. squid is first proved with curl.
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { execFile, spawnSync } = require('node:child_process');
const http = require('node:http');
const https = require('node:https');
const path = require('node:path');
const undici = require('undici');
const { createDispatcher, useSystemProxy } = require('../../lib/agent');
const { startSquid, startOrigins, missingSquid } = require('../helpers/squid-proxy');
const { send } = require('../helpers/agent-requests');

const noCurl = spawnSync('curl', ['--version']).status === 0 ? false : 'curl is not installed';
const noSquid = missingSquid({ negotiate: false }).length ? 'squid is not installed' : false;
const GLOBAL_DISPATCHER = Symbol.for('undici.globalDispatcher.1');
const PROXY_VARIABLES = ['http_proxy', 'https_proxy', 'HTTP_PROXY', 'HTTPS_PROXY', 'all_proxy'];
const NO_PROXY_VARIABLES = ['no_proxy', 'NO_PROXY', 'ALL_PROXY'];

function useProxy(url) {
  for (const name of [...PROXY_VARIABLES, ...NO_PROXY_VARIABLES]) delete process.env[name];
  process.env.http_proxy = url;
  process.env.https_proxy = url;
}

const text = async (response) => ({ status: response.status, body: await response.text() });

describe('fetch through squid on 127.0.0.1, curl as the reference client', {
  skip: noCurl || noSquid,
}, () => {
  let origins;
  let squid;
  const saved = { ...process.env };
  // What squid logged since `count` lines, once a line names `wanted`.
  const loggedSince = (count, wanted) => squid.loggedAfter(count, (line) => line.includes(wanted));

  before(async () => {
    origins = await startOrigins();
    squid = await startSquid(null);
    useProxy(squid.url);
  });
  after(async () => {
    process.env = saved;
    await Promise.all([origins?.close(), squid?.close()]);
  });

  it('curl reaches both origins through squid', async () => {
    const curl = (args) =>
      new Promise((resolve) => {
        execFile('curl', ['-sS', '--max-time', '10', '-x', squid.url, ...args], (_, out, err) =>
          resolve(out || err),
        );
      });
    assert.equal(await curl([origins.httpUrl]), 'plain origin: GET /plain');
    const secure = await curl(['--cacert', origins.caFile, origins.httpsUrl]);
    assert.equal(secure, 'secure origin: GET /secure');
  });

  it("a dispatcher carries Node's fetch and undici's to http and https targets", async () => {
    const dispatcher = createDispatcher({ ca: origins.ca });
    try {
      for (const client of [fetch, undici.fetch]) {
        const logged = squid.accessLog().length;
        const plain = await text(await client(`${origins.httpUrl}-d`, { dispatcher }));
        assert.deepEqual(plain, { status: 200, body: 'plain origin: GET /plain-d' });
        const secure = await text(await client(`${origins.httpsUrl}-d`, { dispatcher }));
        assert.deepEqual(secure, { status: 200, body: 'secure origin: GET /secure-d' });
        const lines = await loggedSince(logged, ` GET ${origins.httpUrl}-d`);
        assert.ok(
          lines.some((line) => line.includes(` GET ${origins.httpUrl}-d`)),
          `${lines}`,
        );
      }
    } finally {
      await dispatcher.close();
    }
  });

  it('useSystemProxy: plain http.get, https.get and fetch through squid; restore()', async () => {
    const found = [http.globalAgent, https.globalAgent, globalThis[GLOBAL_DISPATCHER]];
    const installed = useSystemProxy({ ca: origins.ca });
    try {
      const logged = squid.accessLog().length;
      assert.equal((await send(`${origins.httpUrl}-get`)).body, 'plain origin: GET /plain-get');
      // https.request checks the request's protocol against its global agent's.
      assert.equal((await send(`${origins.httpsUrl}-get`, {})).statusCode, 200);
      assert.equal((await text(await fetch(`${origins.httpUrl}-fetch`))).status, 200);
      assert.equal((await text(await fetch(`${origins.httpsUrl}-fetch`))).status, 200);
      const lines = await loggedSince(logged, `GET ${origins.httpUrl}-fetch`);
      for (const wanted of [`GET ${origins.httpUrl}-get`, `GET ${origins.httpUrl}-fetch`]) {
        assert.ok(
          lines.some((line) => line.includes(wanted)),
          `${wanted} in ${lines}`,
        );
      }
      // A request that asks for no agent gets a plain one of its own, as without the install.
      assert.equal((await send(`${origins.httpUrl}-none`, { agent: false })).statusCode, 200);
    } finally {
      installed.restore();
    }
    assert.deepEqual([http.globalAgent, https.globalAgent, globalThis[GLOBAL_DISPATCHER]], found);
    // Node's own fetch and agents go direct again.
    const logged = squid.accessLog().length;
    await text(await fetch(`${origins.httpUrl}-restored`));
    await send(`${origins.httpUrl}-restored`);
    await new Promise((resolve) => setTimeout(resolve, 300));
    // squid logs a CONNECT once its tunnel has closed, as restore() closed the install's.
    const since = squid.accessLog().slice(logged);
    assert.deepEqual(
      since.filter((line) => line.includes('-restored')),
      [],
    );
  });

  it('a second install replaces the first; its restore() puts back what was first found', () => {
    const found = [http.globalAgent, https.globalAgent, globalThis[GLOBAL_DISPATCHER]];
    const first = useSystemProxy();
    const firstAgent = http.globalAgent;
    const second = useSystemProxy();
    assert.notEqual(http.globalAgent, firstAgent);
    assert.notEqual(http.globalAgent, found[0]);
    const secondGlobals = [http.globalAgent, https.globalAgent, globalThis[GLOBAL_DISPATCHER]];
    first.restore();
    assert.deepEqual(
      [http.globalAgent, https.globalAgent, globalThis[GLOBAL_DISPATCHER]],
      [...secondGlobals],
    );
    second.restore();
    second.restore();
    assert.deepEqual([http.globalAgent, https.globalAgent, globalThis[GLOBAL_DISPATCHER]], found);
  });

  it('a process that installs it and leaves it installed ends by itself', async () => {
    const fixture = path.join(__dirname, '..', 'fixtures', 'system-proxy-exits.js');
    const logged = squid.accessLog().length;
    const { stdout } = await new Promise((resolve, reject) => {
      execFile(process.execPath, [fixture, origins.httpUrl], { timeout: 10_000 }, (e, out, err) =>
        e ? reject(new Error(`${e.message}: ${err}`)) : resolve({ stdout: out }),
      );
    });
    assert.deepEqual(JSON.parse(stdout), [200, 200]);
    const lines = await loggedSince(logged, `${origins.httpUrl}-fetch`);
    assert.equal(lines.filter((line) => line.includes(` GET ${origins.httpUrl}`)).length, 2);
  });
});
