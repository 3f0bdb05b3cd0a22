'use strict';

// Automatic detection (KDE's ProxyType 3, GNOME's auto mode without a URL) in namespaces where
// the test alone says which names exist: a WPAD script served for wpad.<domain> on the
// namespace's loopback, and a network whose name server never answers and has no WPAD name.
const test = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const {
  DOMAIN,
  WPAD_NAMES,
  wpadSkipReason,
  runInNamespace,
  kioslavercFolder,
} = require('../helpers/wpad-namespace');
const { cleanEnvironment } = require('../helpers/desktop-environment');

const URLS = ['http://a.example/', 'http://inside.corp.test/'];
const SCRIPT = `function FindProxyForURL(url, host) {
  if (dnsDomainIs(host, ".${DOMAIN}")) return "DIRECT";
  return "PROXY wpad-proxy:3128; DIRECT";
}`;

// The other keys do not count when ProxyType asks for detection.
function kdeDetecting(t) {
  const folder = kioslavercFolder('proxy-resolver-wpad-', [
    'ProxyType=3',
    'Proxy Config Script=http://127.0.0.1:9/proxy.pac',
    'httpProxy=http://hp:3128',
  ]);
  t.after(() => fs.rmSync(folder, { recursive: true, force: true }));
  return {
    folder,
    env: { ...cleanEnvironment(), XDG_CURRENT_DESKTOP: 'KDE', XDG_CONFIG_HOME: folder },
  };
}

// What the namespace gave the resolver: only the test's files, and its name server on loopback.
function assertIsolated(files) {
  assert.equal(files.nsswitch, 'hosts: files dns\n');
  assert.match(files.resolvConf, /^nameserver 127\.0\.0\.1$/m);
  assert.doesNotMatch(files.resolvConf.replace(/^nameserver 127\.0\.0\.1$/m, ''), /nameserver/);
}

// Every name that reached the name server.
const namesAsked = (queries) => [...new Set(queries)].sort();

test('a WPAD script on wpad.<domain> answers, fetched once for every call', {
  skip: wpadSkipReason(),
}, async (t) => {
  const { folder, env } = kdeDetecting(t);
  const read = await runInNamespace({
    folder,
    hosts: [`127.0.0.1 wpad.${DOMAIN}`],
    env: { ...env, WPAD_SCRIPT: SCRIPT },
    urls: URLS,
    rounds: 5,
  });
  assertIsolated(read.files);
  for (const round of read.rounds) {
    assert.deepEqual(round.answers, {
      'http://a.example/': ['PROXY wpad-proxy:3128', 'DIRECT'],
      'http://inside.corp.test/': ['DIRECT'],
    });
    assert.deepEqual(round.proxies, {
      'http://a.example/': 'wpad-proxy:3128',
      'http://inside.corp.test/': 'http://inside.corp.test/',
    });
    assert.equal(round.pacStatus, 'proxied');
    assert.equal(round.scriptRequests, 1);
  }
  // The name before wpad.corp.test in the order was asked of the name server (and given no
  // answer); the one after it too, as all are asked at once. Nothing else, and only once.
  assert.deepEqual(namesAsked(read.queries), [WPAD_NAMES[0], WPAD_NAMES[2]].sort());
  assert.equal(read.rounds[0].queryCount, read.queries.length);
});

test('without WPAD, detection fails as on Windows and costs one round of lookups', {
  skip: wpadSkipReason(),
}, async (t) => {
  const { folder, env } = kdeDetecting(t);
  const read = await runInNamespace({ folder, env, urls: URLS, rounds: 20 });
  assertIsolated(read.files);
  assert.deepEqual(read.configuration, {
    ...read.configuration,
    autoDetect: true,
    autoConfigUrl: null,
    proxy: null,
    source: 'kde',
  });
  assert.equal(read.localhostProxied, 'true');
  for (const round of read.rounds) {
    assert.deepEqual(round.answers, Object.fromEntries(URLS.map((url) => [url, ['DIRECT']])));
    assert.deepEqual(round.proxies, Object.fromEntries(URLS.map((url) => [url, url])));
    assert.equal(round.pacStatus, 'noPacFile');
    assert.equal(round.scriptRequests, 0);
  }
  assert.deepEqual(namesAsked(read.queries), [...WPAD_NAMES].sort());
  // A miss is remembered: no later round asks again.
  assert.equal(read.rounds[0].queryCount, read.queries.length);
});

test('GNOME auto mode without a URL detects the same way', {
  skip: wpadSkipReason(),
}, async (t) => {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'proxy-resolver-wpad-gnome-'));
  t.after(() => fs.rmSync(folder, { recursive: true, force: true }));
  const env = { ...cleanEnvironment(), GSETTINGS_BACKEND: 'keyfile', XDG_CONFIG_HOME: folder };
  const set = spawnSync('gsettings', ['set', 'org.gnome.system.proxy', 'mode', 'auto'], { env });
  if (set.error || set.status !== 0) return t.skip('gsettings cannot write GNOME proxy settings');
  const read = await runInNamespace({
    folder,
    hosts: WPAD_NAMES.map((name) => `127.0.0.1 ${name}`),
    env: { ...env, XDG_CURRENT_DESKTOP: 'GNOME', WPAD_SCRIPT: SCRIPT },
    urls: URLS,
  });
  assert.deepEqual(read.rounds[0].answers['http://a.example/'], [
    'PROXY wpad-proxy:3128',
    'DIRECT',
  ]);
  // Every name is in the hosts file: none reaches the name server.
  assert.deepEqual(read.queries, []);
});
