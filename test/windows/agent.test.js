'use strict';

// The agent in node.exe over the Windows library: DIRECT with no proxy set, and a manual proxy
// set in the registry carrying an http: request in the absolute form and an https: one's
// CONNECT (which this proxy refuses); a manual socks= server, which is SOCKS4; and the roots of
// the registry's root store trusted, for a target behind SOCKS and for a proxy that answers TLS
// in the target's place.
const { describe, test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const http = require('node:http');
const https = require('node:https');
const { X509Certificate, createHash } = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');
const addon = require('../helpers/addon');
const { createPromiseApi } = require('../../lib/create-promise-api');
const { agentOver } = require('../../lib/agent/create-agent');
const { startScriptedProxy } = require('../helpers/scripted-proxy');
const { startRecordingSocks } = require('../helpers/socks-servers');
const { send } = require('../helpers/agent-requests');
const {
  windowsOnly,
  CONNECTIONS,
  ProxyFlags,
  preserveRegValue,
  writeConnectionSettings,
  setRegValue,
  deleteRegKey,
} = require('../helpers/windows-registry');

const { DIRECT, PROXY } = ProxyFlags;
const createAgent = agentOver(createPromiseApi(addon));

describe('the agent over the registry settings', { skip: windowsOnly }, () => {
  let restore;
  let proxy;
  let origin;
  before(async () => {
    restore = preserveRegValue(CONNECTIONS, 'DefaultConnectionSettings');
    // The proxy answers for origin.example itself.
    proxy = await startScriptedProxy((request) =>
      request.method === 'CONNECT'
        ? { status: 403, headers: { 'X-Seen': request.target } }
        : { status: 200, body: `proxied ${request.target}` },
    );
    origin = http.createServer((request, response) => response.end(`direct ${request.url}`));
    await new Promise((resolve) => origin.listen(0, '127.0.0.1', resolve));
  });
  after(async () => {
    await proxy?.close();
    origin?.close();
    restore?.();
  });

  test('no proxy: DIRECT', async () => {
    writeConnectionSettings({ flags: DIRECT });
    const agent = createAgent();
    try {
      const answer = await send(`http://127.0.0.1:${origin.address().port}/x`, { agent });
      assert.equal(answer.body, 'direct /x');
    } finally {
      agent.destroy();
    }
  });

  test('a manual proxy: the absolute form, and CONNECT', async () => {
    writeConnectionSettings({ flags: DIRECT | PROXY, proxy: `127.0.0.1:${proxy.port}` });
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
});

// A root of the user's root store, as the registry holds one: its SHA-1 names the key, whose
// Blob is the encoded-certificate property (id 32, version 1), its length and the DER.
function addUserRoot(pem) {
  const { raw } = new X509Certificate(pem);
  const thumbprint = createHash('sha1').update(raw).digest('hex').toUpperCase();
  const key = `HKCU\\Software\\Microsoft\\SystemCertificates\\ROOT\\Certificates\\${thumbprint}`;
  const header = Buffer.alloc(12);
  header.writeUInt32LE(32, 0);
  header.writeUInt32LE(1, 4);
  header.writeUInt32LE(raw.length, 8);
  setRegValue(key, 'Blob', 'REG_BINARY', Buffer.concat([header, raw]));
  return () => deleteRegKey(key);
}

describe('SOCKS and the root store under the registry settings', { skip: windowsOnly }, () => {
  const fixture = (name) =>
    fs.readFileSync(path.join(__dirname, '..', 'fixtures', 'certificates', name), 'utf8');
  // Issued by the company root for origin.example and localhost.
  const leaf = { key: fixture('company-leaf-key.pem'), cert: fixture('company-leaf.pem') };
  let restoreSettings;
  let removeRoot;
  let socks;
  let origin;
  let intercepting;
  before(async () => {
    restoreSettings = preserveRegValue(CONNECTIONS, 'DefaultConnectionSettings');
    removeRoot = addUserRoot(fixture('company-root.pem'));
    socks = await startRecordingSocks();
    origin = https.createServer(leaf, (request, response) => response.end(`origin ${request.url}`));
    await new Promise((resolve) => origin.listen(0, '127.0.0.1', resolve));
    intercepting = await startScriptedProxy(() => ({ tunnel: leaf }));
  });
  after(async () => {
    await Promise.all([socks?.close(), intercepting?.close()]);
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

  test("a proxy answering TLS in the target's place, its root in the store", async () => {
    writeConnectionSettings({ flags: DIRECT | PROXY, proxy: `127.0.0.1:${intercepting.port}` });
    const CASES = [
      [{}, null],
      [{ systemCertificates: false }, 'UNABLE_TO_VERIFY_LEAF_SIGNATURE'],
    ];
    for (const [options, code] of CASES) {
      const agent = createAgent(options);
      try {
        const sent = send('https://origin.example/', { agent });
        if (code === null) assert.equal((await sent).body, 'the proxy');
        else await assert.rejects(sent, { code });
      } finally {
        agent.destroy();
      }
    }
  });
});
