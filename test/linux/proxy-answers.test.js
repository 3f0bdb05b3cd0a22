'use strict';

// resolveProxy and proxyConfiguration over the Linux library: the proxy variables as curl reads
// them, each server with the kind its URL names, and no_proxy applied.
const test = require('node:test');
const assert = require('node:assert/strict');
const addon = require('../helpers/addon');
const { createPromiseApi } = require('../../lib/promise-api');

const api = createPromiseApi(addon);
const VARIABLES = ['http_proxy', 'HTTP_PROXY', 'https_proxy', 'HTTPS_PROXY', 'ftp_proxy', 'FTP_PROXY',
  'all_proxy', 'ALL_PROXY', 'no_proxy', 'NO_PROXY'];

// Runs `body` with exactly `environment` as the proxy variables; the library reads them when a
// request is made.
async function withVariables(environment, body) {
  const saved = Object.fromEntries(VARIABLES.map((name) => [name, process.env[name]]));
  for (const name of VARIABLES) delete process.env[name];
  Object.assign(process.env, environment);
  try {
    return await body();
  } finally {
    for (const [name, value] of Object.entries(saved)) {
      if (value === undefined) delete process.env[name];
      else process.env[name] = value;
    }
  }
}

test('a manual proxy is bypassed for the hosts no_proxy names, as curl bypasses it', async () => {
  await withVariables({ https_proxy: 'http://proxy.corp:3128', no_proxy: 'localhost,.corp' }, async () => {
    assert.deepEqual(await api.resolveProxy('https://intranet.corp/'), ['DIRECT']);
    assert.deepEqual(await api.resolveProxy('https://localhost/'), ['DIRECT']);
    assert.deepEqual(await api.resolveProxy('https://example.com/'), ['PROXY proxy.corp:3128']);
    assert.equal(await api.proxyForUrl('https://intranet.corp/'), null);
    // The server choice of the nine functions keeps its meaning: no bypass list.
    const server = await new Promise((resolve) => addon.ProxiesForURL({ input: 'https://intranet.corp/' }, resolve));
    assert.equal(server, 'proxy.corp:3128');
  });
});

test('proxyForUrl: the first entry as a proxy URL of its kind, null when it goes direct', async (t) => {
  // [label, variables, URL, answer]
  const CASES = [
    ['an http proxy', { http_proxy: 'http://p1:80' }, 'http://h/', 'http://p1:80'],
    ['an https proxy', { https_proxy: 'https://p:8443' }, 'https://h/', 'https://p:8443'],
    ['socks5h through all_proxy', { ALL_PROXY: 'socks5h://s:1083' }, 'http://h/', 'socks5://s:1083'],
    ['socks4a', { all_proxy: 'socks4a://s:1081' }, 'https://h/', 'socks4://s:1081'],
    ['socks without a version', { all_proxy: 'socks://[::1]' }, 'ftp://h/', 'socks://[::1]:1080'],
    ['no_proxy exempts the host', { https_proxy: 'p:3128', no_proxy: '.corp' }, 'https://a.corp/', null],
    ['no_proxy exempts SOCKS too', { all_proxy: 'socks5://s:1', no_proxy: '*' }, 'http://h/', null],
    ['nothing set', {}, 'http://h/', null],
    ['the scheme in capitals', { http_proxy: 'p1:80' }, 'HTTP://h/', 'http://p1:80'],
    ['a leading space', { http_proxy: 'p1:80', no_proxy: 'h' }, ' http://h/', null],
  ];
  for (const [label, variables, url, answer] of CASES) {
    await t.test(label, async () => {
      await withVariables(variables, async () => assert.equal(await api.proxyForUrl(url), answer));
    });
  }
});

test('each proxy URL gives the kind of server it names', async (t) => {
  // [label, variables, URL, answer]
  const CASES = [
    ['socks4', { all_proxy: 'socks4://s:1080' }, 'http://h/', ['SOCKS4 s:1080']],
    ['socks4a', { all_proxy: 'socks4a://s:1081' }, 'http://h/', ['SOCKS4 s:1081']],
    ['socks5', { https_proxy: 'socks5://s:1082' }, 'https://h/', ['SOCKS5 s:1082']],
    ['socks5h, scheme in capitals', { all_proxy: 'SOCKS5H://s:1083' }, 'ftp://h/', ['SOCKS5 s:1083']],
    ['socks without a version', { all_proxy: 'socks://s:1084' }, 'http://h/', ['SOCKS s:1084']],
    ['an https proxy URL', { https_proxy: 'https://p:8443' }, 'https://h/', ['HTTPS p:8443']],
    ['an http proxy URL with credentials', { http_proxy: 'http://u:p@p1:80/' }, 'http://h/', ['PROXY p1:80']],
    ["curl's default ports", { https_proxy: 'https://p', http_proxy: 'p1' }, 'https://h/', ['HTTPS p:443']],
    ["curl's default port for others", { http_proxy: 'p1', https_proxy: 'https://p' }, 'http://h/', ['PROXY p1:1080']],
    ['IPv6 proxy, no port', { all_proxy: 'socks5://[::1]' }, 'http://h/', ['SOCKS5 [::1]:1080']],
    ["the scheme's own variable before all_proxy", { https_proxy: 'p2:443', all_proxy: 'p0:3128' }, 'https://h/', ['PROXY p2:443']],
    ['all_proxy for a scheme without one', { http_proxy: 'p1:80', all_proxy: 'socks5://s:1' }, 'wss://h/', ['SOCKS5 s:1']],
    ['a scheme curl refuses is passed over', { https_proxy: 'gopher://x:1', all_proxy: 'p0:3128' }, 'https://h/', ['PROXY p0:3128']],
    ['upper case as the fallback', { HTTPS_PROXY: 'up:443' }, 'https://h/', ['PROXY up:443']],
    ['HTTP_PROXY is never read', { HTTP_PROXY: 'cgi:80' }, 'http://h/', ['DIRECT']],
    ['nothing set', {}, 'http://h/', ['DIRECT']],
  ];
  for (const [label, variables, url, answer] of CASES) {
    await t.test(label, async () => {
      await withVariables(variables, async () => assert.deepEqual(await api.resolveProxy(url), answer));
    });
  }
});

test('no_proxy applies to every kind of manual proxy, in either case', async (t) => {
  // [label, variables, URL, answer]
  const CASES = [
    ['NO_PROXY as the fallback', { all_proxy: 'socks5://s:1', NO_PROXY: 'h.example' }, 'http://h.example/', ['DIRECT']],
    ['"*" exempts everything', { https_proxy: 'https://p:1', no_proxy: '*' }, 'https://h/', ['DIRECT']],
    ['a CIDR range', { http_proxy: 'p1:80', no_proxy: '10.0.0.0/8' }, 'http://10.1.2.3/', ['DIRECT']],
    ['a host outside the list', { http_proxy: 'p1:80', no_proxy: '.corp' }, 'http://corp.example/', ['PROXY p1:80']],
  ];
  for (const [label, variables, url, answer] of CASES) {
    await t.test(label, async () => {
      await withVariables(variables, async () => assert.deepEqual(await api.resolveProxy(url), answer));
    });
  }
});

test('proxyConfiguration is the environment in the shape of the user settings', async () => {
  await withVariables({ https_proxy: 'http://proxy.corp:3128', all_proxy: 'socks5://s:1080', no_proxy: 'localhost,.corp' }, async () => {
    assert.deepEqual(await api.proxyConfiguration(),
      { autoDetect: false, autoConfigUrl: null, proxy: 'https=proxy.corp:3128;socks=s:1080', bypass: 'localhost,.corp' });
  });
  await withVariables({}, async () => {
    assert.deepEqual(await api.proxyConfiguration(), { autoDetect: false, autoConfigUrl: null, proxy: null, bypass: null });
  });
});
