'use strict';

// KDE's proxy settings from a written kioslaverc, one for each ProxyType, read by the library in
// a child whose XDG_CURRENT_DESKTOP says KDE.
const test = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { cleanEnvironment } = require('../helpers/desktop-environment');

const CHILD = path.join(__dirname, '..', 'fixtures', 'desktop-settings.js');

// A folder holding kioslaverc with the [Proxy Settings] lines given.
function configFolder(t, lines) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'proxy-resolver-kde-'));
  t.after(() => fs.rmSync(folder, { recursive: true, force: true }));
  const text = ['[Proxy Settings]', ...lines, ''].join('\n');
  fs.writeFileSync(path.join(folder, 'kioslaverc'), text);
  return folder;
}

function read(env, urls) {
  const run = spawnSync(process.execPath, [CHILD, ...urls], {
    env: { ...cleanEnvironment(/^HOME$/), XDG_CURRENT_DESKTOP: 'KDE', ...env },
    encoding: 'utf8',
  });
  assert.equal(run.status, 0, run.stderr);
  return JSON.parse(run.stdout);
}

const MANUAL = [
  'httpProxy=http://hp:3128',
  'httpsProxy=sp 8443',
  'ftpProxy=ftp://fp:2121',
  'socksProxy=socks://kp 1080',
];

test('each ProxyType through proxyConfiguration, resolveProxy, LocalhostProxied', async (t) => {
  const SCRIPT = 'Proxy Config Script=http://127.0.0.1:9/proxy.pac';
  // [label, lines, configuration, answers of http://a/ and ws://a/, localhostProxied]
  const CASES = [
    [
      '0 none',
      ['ProxyType=0', ...MANUAL],
      { autoDetect: false, autoConfigUrl: null, proxy: null, bypass: null },
      [['DIRECT'], ['DIRECT']],
      'true',
    ],
    [
      '1 manual',
      ['ProxyType=1', ...MANUAL, 'NoProxyFor=localhost,.corp'],
      {
        autoDetect: false,
        autoConfigUrl: null,
        proxy: 'http=hp:3128;https=sp:8443;ftp=fp:2121;socks=kp:1080',
        bypass: 'localhost,.corp',
      },
      [['PROXY hp:3128'], ['SOCKS kp:1080']],
      'false',
    ],
    [
      '2 PAC URL that cannot be fetched: DIRECT',
      ['ProxyType=2', SCRIPT, ...MANUAL],
      { autoDetect: false, autoConfigUrl: 'http://127.0.0.1:9/proxy.pac', proxy: null },
      [['DIRECT'], ['DIRECT']],
      'true',
    ],
  ];
  for (const [label, lines, configuration, [http, ws], localhostProxied] of CASES) {
    await t.test(label, (st) => {
      const answer = read({ XDG_CONFIG_HOME: configFolder(st, lines) }, ['http://a/', 'ws://a/']);
      assert.deepEqual(answer.configuration, {
        ...answer.configuration,
        ...configuration,
        source: 'kde',
      });
      assert.deepEqual(answer.answers, { 'http://a/': http, 'ws://a/': ws });
      assert.equal(answer.localhostProxied, localhostProxied);
      assert.equal(answer.pacStatus, 'noPacFile');
    });
  }
});

test('ProxyType 4: the values name the variables that hold the proxy and its exceptions', (t) => {
  const folder = configFolder(t, [
    'ProxyType=4',
    'httpProxy=HTTP_PROXY',
    'httpsProxy=MY_HTTPS_PROXY',
    'socksProxy=SOCKS_PROXY',
    'NoProxyFor=NO_PROXY',
  ]);
  // HTTP_PROXY in capitals and SOCKS_PROXY are not among the proxy variables, so KDE's settings
  // are the source; a name beyond those KDE's settings page offers is not read.
  const answer = read(
    {
      XDG_CONFIG_HOME: folder,
      HTTP_PROXY: 'http://named:1',
      MY_HTTPS_PROXY: 'http://unread:2',
      SOCKS_PROXY: 'socks://ks:1080',
      NO_PROXY: 'skip.example',
    },
    ['http://a/', 'https://a/', 'http://skip.example/'],
  );
  assert.equal(answer.configuration.source, 'kde');
  assert.equal(answer.configuration.proxy, 'http=named:1;socks=ks:1080');
  assert.deepEqual(answer.answers, {
    'http://a/': ['PROXY named:1'],
    'https://a/': ['SOCKS ks:1080'],
    'http://skip.example/': ['DIRECT'],
  });
});

test('NoProxyFor as KDE documents it, and ReversedException turning it round', (t) => {
  const LIST = 'NoProxyFor=.kde.org, example.com <local>,10.0.0.0/8,fe80::/10,port.org:8080';
  // [URL, exempt by the list]
  const ROWS = [
    ['http://bugs.kde.org/', true],
    ['http://kde.org/', false],
    ['http://example.com/', true],
    ['http://www.example.com/', true],
    ['http://EXAMPLE.COM/', true],
    ['http://example.org/', false],
    ['http://intranet/', true],
    ['http://10.1.2.3/', true],
    ['http://11.1.2.3/', false],
    ['http://[fe80::1]/', true],
    ['http://port.org:8080/', true],
    ['http://port.org/', false],
  ];
  const urls = ROWS.map(([url]) => url);
  for (const reversed of [false, true]) {
    const lines = ['ProxyType=1', 'httpProxy=hp 3128', LIST];
    if (reversed) lines.push('ReversedException=true');
    const answer = read({ XDG_CONFIG_HOME: configFolder(t, lines) }, urls);
    for (const [url, exempt] of ROWS) {
      const direct = exempt !== reversed;
      assert.deepEqual([url, answer.answers[url]], [url, direct ? ['DIRECT'] : ['PROXY hp:3128']]);
    }
  }
});

test('kioslaverc is found under HOME/.config when XDG_CONFIG_HOME is unset', (t) => {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'proxy-resolver-home-'));
  t.after(() => fs.rmSync(home, { recursive: true, force: true }));
  fs.mkdirSync(path.join(home, '.config'));
  fs.writeFileSync(
    path.join(home, '.config', 'kioslaverc'),
    '[Proxy Settings]\nProxyType=1\nhttpProxy=http://home:3128\n',
  );
  const answer = read({ HOME: home }, ['http://a/']);
  assert.deepEqual(answer.answers['http://a/'], ['PROXY home:3128']);
  // KDE_FULL_SESSION names KDE where XDG_CURRENT_DESKTOP is unset; no file reads as none.
  const bySession = spawnSync(process.execPath, [CHILD, 'http://a/'], {
    env: { ...cleanEnvironment(/^HOME$/), HOME: home, KDE_FULL_SESSION: 'true' },
    encoding: 'utf8',
  });
  assert.equal(JSON.parse(bySession.stdout).configuration.source, 'kde');
  const missing = read({ HOME: path.join(home, 'none') }, ['http://a/']);
  assert.equal(missing.configuration.source, 'none');
});
