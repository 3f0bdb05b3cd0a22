'use strict';

// resolveProxy and proxyConfiguration against the real Windows services: the manual list and
// bypass list of the connection settings, and a served proxy script with several entries.
const { describe, test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const addon = require('../helpers/addon');
const { createPromiseApi } = require('../../lib/create-promise-api');
const { startPacServer } = require('../helpers/pac-server');
const {
  underWine,
  windowsOnly,
  CONNECTIONS,
  ProxyFlags,
  preserveRegValue,
  writeConnectionSettings,
} = require('../helpers/windows-registry');

const { DIRECT, PROXY, AUTO_PROXY_URL } = ProxyFlags;
const api = createPromiseApi(addon);

const PAC = `function FindProxyForURL(url, host) {
  if (host == "direct.example") return "DIRECT";
  return "PROXY pacproxy.example:3128; SOCKS socks.example:1080; HTTPS secure.example:443; DIRECT";
}`;

describe('every entry of the proxy answer', { skip: windowsOnly }, () => {
  let restore;
  let server;
  before(async () => {
    restore = preserveRegValue(CONNECTIONS, 'DefaultConnectionSettings');
    server = await startPacServer({ '/proxy.pac': PAC });
  });
  after(() => {
    server?.close();
    restore?.();
  });

  test('a manual list: the scheme entry, the default, SOCKS; bypass list applied', async (t) => {
    writeConnectionSettings({
      flags: DIRECT | PROXY,
      proxy: 'http=p1:80;https=p2:443;socks=s:1080',
      bypass: '<local>;*.corp',
    });
    assert.deepEqual(await api.proxyConfiguration(), {
      autoDetect: false,
      autoConfigUrl: null,
      proxy: 'http=p1:80;https=p2:443;socks=s:1080',
      bypass: '<local>;*.corp',
      source: 'windows',
    });
    // [URL, answer]
    const CASES = [
      ['http://h.example/', ['PROXY p1:80']],
      ['https://h.example/', ['PROXY p2:443']],
      ['ftp://h.example/', ['SOCKS s:1080']],
      ['http://intranet.corp/', ['DIRECT']],
      ['https://intranet/', ['DIRECT']],
      ['http://127.0.0.1:8080/', ['DIRECT']],
    ];
    for (const [url, answer] of CASES) {
      await t.test(url, async () => assert.deepEqual(await api.resolveProxy(url), answer));
    }
  });

  test('<-loopback> sends loopback addresses to the default entry', async () => {
    writeConnectionSettings({ flags: DIRECT | PROXY, proxy: 'p0:3128', bypass: '<-loopback>' });
    assert.deepEqual(await api.resolveProxy('http://127.0.0.1/'), ['PROXY p0:3128']);
    assert.deepEqual(await api.resolveProxy('http://localhost/'), ['PROXY p0:3128']);
  });

  test('a proxy script: its entries in order, without the manual list', async () => {
    writeConnectionSettings({
      flags: DIRECT | PROXY | AUTO_PROXY_URL,
      proxy: 'p9:80',
      bypass: '*.example',
      pacUrl: `${server.base}/proxy.pac`,
    });
    const configuration = await api.proxyConfiguration();
    assert.equal(configuration.autoConfigUrl, `${server.base}/proxy.pac`);
    // Wine has only the single-text discovery, which keeps the first entry of a script's answer.
    const entries = underWine
      ? ['PROXY pacproxy.example:3128']
      : [
          'PROXY pacproxy.example:3128',
          'SOCKS socks.example:1080',
          'HTTPS secure.example:443',
          'DIRECT',
        ];
    assert.deepEqual(await api.resolveProxy('http://h.example/'), entries);
    assert.deepEqual(await api.resolveProxy('http://direct.example/'), ['DIRECT']);
  });

  test('a script that cannot be fetched falls back to the manual and bypass lists', async () => {
    writeConnectionSettings({
      flags: DIRECT | PROXY | AUTO_PROXY_URL,
      proxy: 'p9:80',
      bypass: '*.corp',
      pacUrl: `${server.base}/missing.pac`,
    });
    assert.deepEqual(await api.resolveProxy('http://h.example/'), ['PROXY p9:80']);
    assert.deepEqual(await api.resolveProxy('http://x.corp/'), ['DIRECT']);
  });
});
