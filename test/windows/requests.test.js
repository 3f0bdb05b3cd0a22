'use strict';

// The background requests against the real Windows services: proxy settings through the
// connection settings blob, a PAC file served by another process, "ProxyOverride" and the
// stored language preference.
const { describe, test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const addon = require('../helpers/addon');
const {
  windowsOnly,
  CONNECTIONS,
  INTERNET_SETTINGS,
  ProxyFlags,
  setRegValue,
  deleteRegValue,
  deleteRegKey,
  preserveRegValue,
  writeConnectionSettings,
} = require('../helpers/windows-registry');
const { startPacServer } = require('../helpers/pac-server');

const { DIRECT, PROXY, AUTO_PROXY_URL, AUTO_DETECT } = ProxyFlags;
const KEMRO = 'HKCU\\Software\\Norvo\\KEMRO';

const answer = (name, ...args) => new Promise((resolve) => addon[name](...args, resolve));
const proxyFor = (input) => answer('ProxiesForURL', { input });

// The script proxies everything but the host "direct.example" and, when asked, the probe URL.
const PAC = `function FindProxyForURL(url, host) {
  if (host == "direct.example") return "DIRECT";
  if (host == "127.0.0.1") return "DIRECT";
  return "PROXY pacproxy.example:3128; PROXY second.example:3128";
}`;
const PAC_PROBE_PROXIED = PAC.replace('if (host == "127.0.0.1") return "DIRECT";', '');

describe('proxy settings of the current user', { skip: windowsOnly }, () => {
  const restore = [];
  let server;
  let pacBase;
  before(async () => {
    restore.push(preserveRegValue(CONNECTIONS, 'DefaultConnectionSettings'));
    restore.push(preserveRegValue(INTERNET_SETTINGS, 'ProxyOverride'));
    server = await startPacServer({ '/proxy.pac': PAC, '/probe.pac': PAC_PROBE_PROXIED });
    pacBase = server.base;
  });
  after(() => {
    server?.close();
    for (const undo of restore.reverse()) undo();
  });

  test('manual proxies by scheme; bypass lists are not applied', async () => {
    writeConnectionSettings({
      flags: DIRECT | PROXY,
      proxy: 'http=p1:80;https=p2:443',
      bypass: '<local>;*.corp',
    });
    assert.equal(await proxyFor('http://h.example/'), 'p1:80');
    assert.equal(await proxyFor('https://h.example/'), 'p2:443');
    assert.equal(await proxyFor('ftp://h.example/'), 'ftp://h.example/');
    assert.equal(await proxyFor('http://intranet.corp/'), 'p1:80');
    assert.equal(await answer('PacProxyStatus'), 'noPacFile');
  });

  test('a non-ASCII proxy name reaches JavaScript as the same text', async () => {
    writeConnectionSettings({
      flags: DIRECT | PROXY,
      proxy: Buffer.from('prøxy.example:8080', 'latin1'),
    });
    assert.equal(await proxyFor('http://h.example/'), 'prøxy.example:8080');
  });

  test('a PAC script sends to a proxy or direct; direct lets the manual proxy apply', async () => {
    writeConnectionSettings({ flags: DIRECT | AUTO_PROXY_URL, pacUrl: `${pacBase}/proxy.pac` });
    assert.equal(await proxyFor('http://h.example/'), 'pacproxy.example:3128');
    assert.equal(await proxyFor('http://direct.example/'), 'http://direct.example/');
    assert.equal(await answer('PacProxyStatus'), 'pacFileNoProxy');

    writeConnectionSettings({ flags: DIRECT | AUTO_PROXY_URL, pacUrl: `${pacBase}/probe.pac` });
    assert.equal(await answer('PacProxyStatus'), 'proxied');

    writeConnectionSettings({
      flags: DIRECT | PROXY | AUTO_PROXY_URL,
      proxy: 'p9:80',
      pacUrl: `${pacBase}/proxy.pac`,
    });
    assert.equal(await proxyFor('http://h.example/'), 'pacproxy.example:3128');
    assert.equal(await proxyFor('http://direct.example/'), 'p9:80');
  });

  test('an unreachable or missing script counts as no answer', async () => {
    for (const pacUrl of [`${pacBase}/missing.pac`, 'http://127.0.0.1:1/proxy.pac']) {
      writeConnectionSettings({ flags: DIRECT | PROXY | AUTO_PROXY_URL, proxy: 'p9:80', pacUrl });
      assert.equal(await proxyFor('http://h.example/'), 'p9:80', pacUrl);
      assert.equal(await answer('PacProxyStatus'), 'noPacFile', pacUrl);
    }
  });

  test('automatic detection that fails leaves the manual proxy or direct', async () => {
    writeConnectionSettings({ flags: DIRECT | AUTO_DETECT });
    assert.equal(await proxyFor('http://h.example/'), 'http://h.example/');
    assert.equal(await answer('PacProxyStatus'), 'noPacFile');
    writeConnectionSettings({ flags: DIRECT | PROXY | AUTO_DETECT, proxy: 'p9:80' });
    assert.equal(await proxyFor('http://h.example/'), 'p9:80');
  });

  test('"ProxyOverride" with and without <local>, and longer than the buffer', async () => {
    // [value, answer]; undefined deletes the value.
    const CASES = [
      [undefined, 'true'],
      ['*.corp;<local>', 'false'],
      ['*.corp;10.*', 'true'],
      ['<LOCAL>', 'true'],
      [`${'a'.repeat(504)}<local>`, 'false'], // 511 characters and the NUL: exactly 512 bytes
      [`${'a'.repeat(505)}<local>`, 'Error in RegQueryValueExA 234'],
    ];
    for (const [value, expected] of CASES) {
      if (value === undefined) deleteRegValue(INTERNET_SETTINGS, 'ProxyOverride');
      else setRegValue(INTERNET_SETTINGS, 'ProxyOverride', 'REG_SZ', value);
      assert.equal(await answer('LocalhostProxied'), expected, String(value).slice(-20));
    }
  });
});

describe('the stored language preference', { skip: windowsOnly }, () => {
  const restore = [];
  before(() => restore.push(preserveRegValue(KEMRO, 'QVLangPref')));
  after(() => {
    for (const undo of restore) undo();
  });

  test('a stored preference wins unchanged; an empty one falls to the languages', async () => {
    const fromLanguages = await answer('GetOSLocale');
    setRegValue(KEMRO, 'QVLangPref', 'REG_SZ', 'xx');
    assert.equal(await answer('GetOSLocale'), 'xx');
    setRegValue(KEMRO, 'QVLangPref', 'REG_SZ', '');
    assert.equal(await answer('GetOSLocale'), fromLanguages);
    deleteRegKey(KEMRO);
    assert.equal(await answer('GetOSLocale'), fromLanguages);
  });
});
