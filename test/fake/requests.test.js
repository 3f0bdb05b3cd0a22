'use strict';

// Scripted outcomes of the background requests on the fake platform.
const test = require('node:test');
const assert = require('node:assert/strict');
const addon = require('../helpers/addon');
const { assertNothingOpen } = require('../helpers/fake-platform');

const fake = addon.FakePlatform;
const INTERNET_SETTINGS = 'Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings';
const KEMRO = 'Software\\Norvo\\KEMRO';

const answer = (name, ...args) => new Promise((resolve) => addon[name](...args, resolve));

test.beforeEach(() => fake.resetFakes());
test.afterEach(() => assertNothingOpen(fake));

test('ProxiesForURL delivers the scripted server, UTF-8 intact, null for empty', async (t) => {
  const PAC = 'http://127.0.0.1/proxy.pac';
  // [label, script, url, answer]
  const CASES = [
    ['manual per scheme', { config: { proxy: 'http=p1:80;https=p2:443' } }, 'https://h/', 'p2:443'],
    [
      'script list',
      { config: { autoConfigUrl: PAC, proxy: 'p9:80' }, discovery: 'p1:80;p2:80' },
      'http://h/',
      'p1:80',
    ],
    [
      'script direct, manual applies',
      { config: { autoConfigUrl: PAC, proxy: 'p9:80' }, discovery: null },
      'http://h/',
      'p9:80',
    ],
    [
      'non-ASCII server',
      { config: { proxy: 'прокси.example:8080' } },
      'http://h/',
      'прокси.example:8080',
    ],
    [
      'unconvertible script list',
      { config: { autoConfigUrl: PAC, proxy: 'p9:80' }, discovery: {} },
      'http://h/',
      'p9:80',
    ],
    ['empty script list', { config: { autoConfigUrl: PAC }, discovery: '' }, 'http://h/', null],
    ['configuration unreadable', { config: null }, 'http://h/', 'http://h/'],
    [
      'out of memory',
      { config: { autoConfigUrl: PAC }, discovery: 'p1:80', outOfMemoryIn: 'discovery' },
      'http://h/',
      'http://h/',
    ],
  ];
  for (const [label, script, url, expected] of CASES) {
    await t.test(label, async () => {
      fake.setWinHttpScript(script);
      assert.equal(await answer('ProxiesForURL', { input: url }), expected);
    });
  }
});

test('ProxiesForURL hands the descriptor input to discovery', async () => {
  fake.setWinHttpScript({ config: { autoDetect: true } });
  await answer('ProxiesForURL', { spn: 'HTTP/x', input: 'http://bücher.example/' });
  assert.deepEqual(fake.takeWinHttpCalls(), [
    'WinHttpGetIEProxyConfigForCurrentUser',
    'WinHttpOpen WinHTTP AutoProxy QV Libraries/1.0 bypass=<null>',
    'WinHttpGetProxyForUrl http://bücher.example/ flags=1 detect=3 script=<null> logon=1',
    'WinHttpCloseHandle',
  ]);
});

test('LocalhostProxied reports the registry as scripted', async (t) => {
  // [label, key script or null for no key, answer]
  const CASES = [
    ['no key', null, 'Error in RegOpenKeyEx 2'],
    ['key denied', { openStatus: 5 }, 'Error in RegOpenKeyEx 5'],
    ['no value', { values: {} }, 'true'],
    ['marker', { values: { ProxyOverride: '*.corp;<local>\u0000' } }, 'false'],
    [
      'longer than the buffer',
      { values: { ProxyOverride: 'a'.repeat(513) } },
      'Error in RegQueryValueExA 234',
    ],
    [
      'value unreadable',
      { values: { ProxyOverride: { status: 1 } } },
      'Error in RegQueryValueExA 1',
    ],
  ];
  for (const [label, key, expected] of CASES) {
    await t.test(label, async () => {
      fake.resetFakes();
      if (key) fake.setRegistryKey(INTERNET_SETTINGS, key);
      assert.equal(await answer('LocalhostProxied'), expected);
    });
  }
  fake.setRegistryKey(INTERNET_SETTINGS, { values: {} });
  fake.setRegistryOutOfMemory(true);
  assert.equal(await answer('LocalhostProxied'), 'false');
});

test('PacProxyStatus answers each discovery outcome', async () => {
  const PAC = { autoConfigUrl: 'http://127.0.0.1/proxy.pac' };
  const CASES = [
    [{}, 'noPacFile'],
    [{ config: PAC, discovery: 'p1:80' }, 'proxied'],
    [{ config: PAC, discovery: null }, 'pacFileNoProxy'],
    [{ config: PAC }, 'noPacFile'],
    [{ config: null, discovery: 'p1:80' }, 'proxied'],
    [{ config: PAC, outOfMemoryIn: 'config' }, 'error'],
  ];
  for (const [script, expected] of CASES) {
    fake.setWinHttpScript(script);
    assert.equal(await answer('PacProxyStatus'), expected, JSON.stringify(script));
  }
});

test('GetOSLocale: the stored preference, else the language pair', async () => {
  fake.setLanguages(0x0409, 0x0809);
  assert.equal(await answer('GetOSLocale'), 'en_GB');
  fake.setLanguages(0x0c0c, 0x0c0c);
  assert.equal(await answer('GetOSLocale'), 'fr_CA');
  fake.setRegistryKey(KEMRO, { values: { QVLangPref: 'ja_JP\u0000' } });
  assert.equal(await answer('GetOSLocale'), 'ja_JP');
  fake.setRegistryKey(KEMRO, { values: { QVLangPref: '\u0000' } });
  assert.equal(await answer('GetOSLocale'), 'fr_CA');
});

test('many requests at once each answer their own caller', async () => {
  fake.setWinHttpScript({ config: { proxy: 'http=p1:80;https=p2:443' } });
  const urls = Array.from({ length: 64 }, (_, i) => `${i % 2 ? 'https' : 'ftp'}://h${i}/`);
  const answers = await Promise.all(urls.map((input) => answer('ProxiesForURL', { input })));
  assert.deepEqual(
    answers,
    urls.map((url) => (url.startsWith('https') ? 'p2:443' : url)),
  );
});

test('setRecording(false) keeps no record until recording is on again or reset', async () => {
  const token = { spn: 'HTTP/p1', username: 'u', password: 'secret', domain: 'D' };
  const everyKind = async () => {
    await answer('ProxiesForURL', { input: 'http://h/' });
    await answer('LocalhostProxied');
    await answer('GetOSLocale');
    await answer('GenerateNegotiateToken', token);
  };
  const recordCounts = () => ({
    winHttp: fake.takeWinHttpCalls().length,
    registry: fake.takeRegistryCalls().length,
    negotiate: fake.takeNegotiateCalls().length,
    wipes: fake.takeSecretWipes().length,
  });
  const NONE = { winHttp: 0, registry: 0, negotiate: 0, wipes: 0 };
  for (const [label, turnOn] of [
    ['setRecording(true)', () => fake.setRecording(true)],
    ['resetFakes()', () => fake.resetFakes()],
  ]) {
    fake.setRecording(false);
    await everyKind();
    assert.deepEqual(recordCounts(), NONE, `${label}: recorded while off`);
    turnOn();
    await everyKind();
    const counts = recordCounts();
    for (const [log, count] of Object.entries(counts))
      assert.ok(count > 0, `${label}: no ${log} records once back on (${JSON.stringify(counts)})`);
  }
});
