'use strict';

// fetch in node.exe over the Windows library: a dispatcher with DIRECT when no proxy is set, and
// with a manual proxy in the registry, an http: request in the absolute form and an https: one's
// CONNECT (which this proxy refuses: node.exe here has no way to make a target's certificate);
// useSystemProxy() making plain fetch and http.get take the same proxy; a proxy that demands NTLM
// answered through SSPI's NTLM package on one connection.
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const addon = require('../helpers/addon');
const { createPromiseApi } = require('../../lib/create-promise-api');
const { agentOver, dispatcherOver } = require('../../lib/agent/create-agent');
const { systemProxyOver } = require('../../lib/agent/use-system-proxy');
const { startNtlmProxy } = require('../helpers/ntlm-proxy');
const { send } = require('../helpers/agent-requests');
const { windowsOnly, ProxyFlags, writeConnectionSettings } = require('../helpers/windows-registry');
const { usingRegistryPeers } = require('../helpers/registry-agent-peers');

const { DIRECT, PROXY } = ProxyFlags;
const api = createPromiseApi(addon);
const createDispatcher = dispatcherOver(api);
const useSystemProxy = systemProxyOver(agentOver(api), createDispatcher);

describe('fetch over the registry settings', { skip: windowsOnly }, () => {
  const peers = usingRegistryPeers();

  test('no proxy: DIRECT', async () => {
    writeConnectionSettings({ flags: DIRECT });
    const dispatcher = createDispatcher();
    try {
      const url = `http://127.0.0.1:${peers.origin.address().port}/x`;
      assert.equal(await (await fetch(url, { dispatcher })).text(), 'direct /x');
    } finally {
      await dispatcher.destroy();
    }
  });

  test('a manual proxy: the absolute form, and CONNECT; then for plain fetch', async () => {
    writeConnectionSettings({ flags: DIRECT | PROXY, proxy: `127.0.0.1:${peers.proxy.port}` });
    const dispatcher = createDispatcher();
    try {
      const plain = await fetch('http://origin.example/page', { dispatcher });
      assert.equal(await plain.text(), 'proxied http://origin.example/page');
      const refused = await fetch('https://origin.example/', { dispatcher }).catch((e) => e);
      assert.equal(refused.cause.code, 'ERR_PROXY_RESOLVER_TUNNEL_REFUSED');
      assert.equal(refused.cause.headers['x-seen'], 'origin.example:443');
    } finally {
      await dispatcher.destroy();
    }
    const installed = useSystemProxy();
    try {
      const plain = await fetch('http://origin.example/everywhere');
      assert.equal(await plain.text(), 'proxied http://origin.example/everywhere');
      const viaGet = await send('http://origin.example/get');
      assert.equal(viaGet.body, 'proxied http://origin.example/get');
    } finally {
      installed.restore();
    }
  });

  test('NTLM with the identity credentials() gives, on one kept connection', async () => {
    const ntlm = await startNtlmProxy('pw');
    writeConnectionSettings({ flags: DIRECT | PROXY, proxy: `127.0.0.1:${ntlm.port}` });
    const credentials = () => ({ username: 'alice', password: 'pw', domain: 'CORP' });
    const dispatcher = createDispatcher({ credentials });
    const wrong = createDispatcher({ credentials: () => ({ ...credentials(), password: 'no' }) });
    try {
      for (const page of ['a', 'b']) {
        const answer = await fetch(`http://origin.example/${page}`, { dispatcher });
        assert.equal(await answer.text(), 'proxied as CORP\\alice');
      }
      assert.equal(ntlm.connections(), 1);
      const sent = ntlm.requests.length;
      // fetch makes the proxy's last 407 a network error; the legs before it were answered.
      await assert.rejects(fetch('http://origin.example/c', { dispatcher: wrong }), {
        message: 'fetch failed',
      });
      // Without credentials, NTLM's two legs, Basic once.
      assert.equal(ntlm.requests.length, sent + 4);
    } finally {
      await Promise.all([dispatcher.destroy(), wrong.destroy()]);
      await ntlm.close();
    }
  });
});
