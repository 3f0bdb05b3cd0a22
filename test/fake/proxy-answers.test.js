'use strict';

// resolveProxy and proxyConfiguration over scripted WinHTTP answers: the structured discovery
// with every kind of entry, each fallback, and the Windows bypass list applied to the manual
// settings only.
const test = require('node:test');
const assert = require('node:assert/strict');
const addon = require('../helpers/addon');
const { createPromiseApi } = require('../../lib/create-promise-api');
const { assertNothingOpen } = require('../helpers/fake-platform');

const fake = addon.FakePlatform;
const api = createPromiseApi(addon);
const PAC = 'http://127.0.0.1/proxy.pac';
const EVERY_KIND = ['PROXY p1:8080', 'HTTPS p2:443', 'SOCKS s:1080', 'DIRECT', 'PROXY p3:80'];

test.beforeEach(() => fake.resetFakes());
test.afterEach(() => assertNothingOpen(fake));

test('resolveProxy: discovery, fallbacks; the bypass list for manual settings only', async (t) => {
  const scripted = {
    autoConfigUrl: PAC,
    proxy: 'http=m1:80;socks=s:1',
    proxyBypass: '<local>;*.corp',
  };
  // [label, script, url, answer]
  const CASES = [
    [
      'the structured answer, every kind in order, no bypass list applied',
      { config: scripted, structured: EVERY_KIND, discovery: 'ignored:1' },
      'http://intranet.corp/',
      EVERY_KIND,
    ],
    [
      'structured call fails: the single text, each server a PROXY',
      { config: scripted, discovery: 'p1:80 p2:80' },
      'http://h/',
      ['PROXY p1:80', 'PROXY p2:80'],
    ],
    ['both fail: the manual entry', { config: scripted }, 'http://h.example/', ['PROXY m1:80']],
    [
      'both fail: the SOCKS server for a scheme without an entry',
      { config: scripted },
      'https://h.example/',
      ['SOCKS s:1'],
    ],
    [
      'both fail: the bypass list applied',
      { config: scripted },
      'http://intranet.corp/',
      ['DIRECT'],
    ],
    ['<local> applied', { config: scripted }, 'http://intranet/', ['DIRECT']],
    [
      'loopback goes direct without a bypass list',
      { config: { proxy: 'm0:3128' } },
      'http://[::1]:8080/',
      ['DIRECT'],
    ],
    [
      'the URL as the parser writes it',
      { config: { proxy: 'https=m2:443' } },
      'HTTPS://H.Example',
      ['PROXY m2:443'],
    ],
    ['configuration unreadable', { config: null }, 'http://h/', ['DIRECT']],
    [
      'out of memory',
      { config: scripted, structured: EVERY_KIND, outOfMemoryIn: 'structured' },
      'http://h/',
      ['DIRECT'],
    ],
  ];
  for (const [label, script, url, expected] of CASES) {
    await t.test(label, async () => {
      fake.setWinHttpScript(script);
      assert.deepEqual(await api.resolveProxy(url), expected);
    });
  }
});

test('proxyConfiguration: fields as read, null if unconverted; unreadable rejects', async () => {
  fake.setWinHttpScript({
    config: { autoDetect: true, autoConfigUrl: PAC, proxy: 'прокси.example:8080', proxyBypass: {} },
  });
  assert.deepEqual(await api.proxyConfiguration(), {
    autoDetect: true,
    autoConfigUrl: PAC,
    proxy: 'прокси.example:8080',
    bypass: null,
    source: 'windows',
  });
  fake.setWinHttpScript({ config: null });
  await assert.rejects(api.proxyConfiguration(), {
    name: 'Error',
    message: 'The proxy configuration could not be read',
    code: 'ERR_PROXY_RESOLVER_PLATFORM',
  });
});

test('each source of the settings and the bypass syntax resolveProxy applies', async (t) => {
  const proxy = 'http=m:80';
  // [source, bypassSyntax, bypass list, URL, answer]
  const CASES = [
    ['windows', 'ProxyOverride', '<local>', 'http://intranet/', ['DIRECT']],
    ['environment', 'no_proxy', '.corp', 'http://a.corp/', ['DIRECT']],
    ['environment', 'no_proxy', '.corp', 'http://localhost/', ['PROXY m:80']],
    ['gnome', 'ignore-hosts', '*.corp,10.0.0.0/8', 'http://10.2.3.4/', ['DIRECT']],
    ['gnome', 'ignore-hosts', '*.corp', 'http://intranet/', ['PROXY m:80']],
    ['kde', 'NoProxyFor', '<local>', 'http://intranet/', ['DIRECT']],
    ['kde', 'ProxyFor', '.corp', 'http://a.corp/', ['PROXY m:80']],
    ['kde', 'ProxyFor', '.corp', 'http://example.com/', ['DIRECT']],
    ['none', 'no_proxy', 'localhost', 'http://a/', ['PROXY m:80']],
  ];
  for (const [source, bypassSyntax, proxyBypass, url, expected] of CASES) {
    await t.test(`${source} ${bypassSyntax} ${url}`, async () => {
      fake.setWinHttpScript({ config: { proxy, proxyBypass, source, bypassSyntax } });
      assert.equal((await api.proxyConfiguration()).source, source);
      assert.deepEqual(await api.resolveProxy(url), expected);
    });
  }
});
