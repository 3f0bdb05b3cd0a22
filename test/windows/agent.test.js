'use strict';

// The agent in node.exe over the Windows library: DIRECT with no proxy set, and a manual proxy
// set in the registry carrying an http: request in the absolute form and an https: one's
// CONNECT (which this proxy refuses: node.exe here has no way to make a target's certificate);
// a proxy that demands NTLM answered through SSPI's NTLM package on one connection; a manual
// socks= server, which is SOCKS4, to a target whose root only the registry's root store holds
// (test/wine/ has a TLS-intercepting squid's case), by http.get and by fetch.
const { describe, test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const https = require('node:https');
const fs = require('node:fs');
const path = require('node:path');
const addon = require('../helpers/addon');
const { createPromiseApi } = require('../../lib/create-promise-api');
const { agentOver, dispatcherOver } = require('../../lib/agent/create-agent');
const { startNtlmProxy } = require('../helpers/ntlm-proxy');
const { startRecordingSocks } = require('../helpers/socks-servers');
const { send } = require('../helpers/agent-requests');
const {
  windowsOnly,
  CONNECTIONS,
  ProxyFlags,
  preserveRegValue,
  writeConnectionSettings,
  addUserRoot,
} = require('../helpers/windows-registry');
const { usingRegistryPeers } = require('../helpers/registry-agent-peers');

const { DIRECT, PROXY } = ProxyFlags;
const api = createPromiseApi(addon);
const createAgent = agentOver(api);
const createDispatcher = dispatcherOver(api);

describe('the agent over the registry settings', { skip: windowsOnly }, () => {
  const peers = usingRegistryPeers();

  test('no proxy: DIRECT', async () => {
    writeConnectionSettings({ flags: DIRECT });
    const agent = createAgent();
    try {
      const answer = await send(`http://127.0.0.1:${peers.origin.address().port}/x`, { agent });
      assert.equal(answer.body, 'direct /x');
    } finally {
      agent.destroy();
    }
  });

  test('a manual proxy: the absolute form, and CONNECT', async () => {
    writeConnectionSettings({ flags: DIRECT | PROXY, proxy: `127.0.0.1:${peers.proxy.port}` });
    const agent = createAgent();
    try {
      const plain = await send('http://origin.example/page', { agent });
      assert.equal(plain.body, 'proxied http://origin.example/page');
      const refused = await send('https://origin.example/', { agent }).catch((e) => e);
      assert.equal(refused.code, 'ERR_PROXY_RESOLVER_TUNNEL_REFUSED');
      assert.equal(refused.headers['x-seen'], 'origin.example:443');
    } finally {
      agent.destroy();
    }
  });

  test('NTLM with the identity credentials() gives, on one kept connection', async () => {
    const ntlm = await startNtlmProxy('pw');
    writeConnectionSettings({ flags: DIRECT | PROXY, proxy: `127.0.0.1:${ntlm.port}` });
    const credentials = () => ({ username: 'alice', password: 'pw', domain: 'CORP' });
    const agent = createAgent({ credentials });
    try {
      const answers = [];
      for (const page of ['a', 'b'])
        answers.push(await send(`http://origin.example/${page}`, { agent }));
      assert.deepEqual(
        answers.map(({ body }) => body),
        ['proxied as CORP\\alice', 'proxied as CORP\\alice'],
      );
      assert.equal(ntlm.connections(), 1);
      const wrong = createAgent({ credentials: () => ({ ...credentials(), password: 'no' }) });
      try {
        assert.equal((await send('http://origin.example/c', { agent: wrong })).statusCode, 407);
      } finally {
        wrong.destroy();
      }
    } finally {
      agent.destroy();
      await ntlm.close();
    }
  });
});

describe('SOCKS and the root store under the registry settings', { skip: windowsOnly }, () => {
  const fixture = (name) =>
    fs.readFileSync(path.join(__dirname, '..', 'fixtures', 'certificates', name), 'utf8');
  // Issued by the company root for origin.example and localhost.
  const leaf = { key: fixture('company-leaf-key.pem'), cert: fixture('company-leaf.pem') };
  let restoreSettings;
  let removeRoot;
  let socks;
  let origin;
  before(async () => {
    restoreSettings = preserveRegValue(CONNECTIONS, 'DefaultConnectionSettings');
    removeRoot = addUserRoot(fixture('company-root.pem'));
    socks = await startRecordingSocks();
    origin = https.createServer(leaf, (request, response) => response.end(`origin ${request.url}`));
    await new Promise((resolve) => origin.listen(0, '127.0.0.1', resolve));
  });
  after(async () => {
    await socks?.close();
    origin?.close();
    removeRoot?.();
    restoreSettings?.();
  });

  test('socks= is SOCKS4, 4a for a name; loopback only with <-loopback>', async () => {
    const url = `https://localhost:${origin.address().port}/x`;
    const CASES = [
      ['<-loopback>', [['4a', 'localhost']]],
      ['', []],
    ];
    for (const [bypass, asked] of CASES) {
      writeConnectionSettings({
        flags: DIRECT | PROXY,
        proxy: `socks=127.0.0.1:${socks.port}`,
        bypass,
      });
      const earlier = socks.asked.length;
      const agent = createAgent();
      try {
        assert.equal((await send(url, { agent })).body, 'origin /x', bypass);
      } finally {
        agent.destroy();
      }
      const seen = socks.asked.slice(earlier).map(({ version, host }) => [version, host]);
      assert.deepEqual(seen, asked, bypass);
    }
  });

  test('fetch through socks=, trusting the root the registry holds', async () => {
    writeConnectionSettings({
      flags: DIRECT | PROXY,
      proxy: `socks=127.0.0.1:${socks.port}`,
      bypass: '<-loopback>',
    });
    const earlier = socks.asked.length;
    const dispatcher = createDispatcher();
    try {
      const url = `https://localhost:${origin.address().port}/fetched`;
      assert.equal(await (await fetch(url, { dispatcher })).text(), 'origin /fetched');
    } finally {
      await dispatcher.destroy();
    }
    const seen = socks.asked.slice(earlier).map(({ version, host }) => [version, host]);
    assert.deepEqual(seen, [['4a', 'localhost']]);
  });
});
