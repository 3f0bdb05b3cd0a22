'use strict';

// GNOME's proxy settings read through GSettings, against GLib itself: GLib's keyfile backend in a
// temporary folder holds them, the gsettings tool writes them, and GLib's own GNOME proxy resolver
// (glib-networking, asked from python3-gi) is the reference for manual mode and ignore-hosts.
// Each reading runs in a child, as GLib reads its variables once, when it first starts.
const test = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { hidingSkipReason, withoutLibgio } = require('../helpers/hidden-library');
const { cleanEnvironment } = require('../helpers/desktop-environment');

const root = path.join(__dirname, '..', '..');
const CHILD = path.join(root, 'test', 'fixtures', 'desktop-settings.js');
const REFERENCE = path.join(root, 'test', 'helpers', 'glib-proxy-resolver.py');
// Debian's interpreter, which python3-gi serves (a PATH may put another first).
const PYTHON = '/usr/bin/python3';
const SCHEMA = 'org.gnome.system.proxy';

function skipReason() {
  const schemas = spawnSync('gsettings', ['list-schemas'], { encoding: 'utf8' });
  if (schemas.error) return 'gsettings (libglib2.0-bin) is not installed';
  if (!schemas.stdout.split('\n').includes(SCHEMA)) return `${SCHEMA} is not installed`;
  const gi = spawnSync(PYTHON, ['-c', 'import gi'], { encoding: 'utf8' });
  if (gi.status !== 0) return 'python3-gi is not installed';
  return false;
}

// A keyfile backend in a folder of its own, written with gsettings: [child, key, value] rows.
function settingsFolder(t, rows) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'proxy-resolver-gnome-'));
  t.after(() => fs.rmSync(folder, { recursive: true, force: true }));
  const env = { ...cleanEnvironment(), GSETTINGS_BACKEND: 'keyfile', XDG_CONFIG_HOME: folder };
  for (const [child, key, value] of rows) {
    const schema = child ? `${SCHEMA}.${child}` : SCHEMA;
    const set = spawnSync('gsettings', ['set', schema, key, value], { env, encoding: 'utf8' });
    assert.equal(set.status, 0, set.stderr);
  }
  return { ...env, XDG_CURRENT_DESKTOP: 'ubuntu:GNOME' };
}

function ours(env, urls) {
  const run = spawnSync(process.execPath, [CHILD, ...urls], { env, encoding: 'utf8' });
  assert.equal(run.status, 0, run.stderr);
  return JSON.parse(run.stdout);
}

// GLib's URIs in our entries' form: an http:// or ftp:// proxy is a PROXY (the rule list's ftp=
// entry is an HTTP proxy), GLib's socks5/socks4a/socks4 expansion of one socks:// server a SOCKS.
function glibEntries(uris) {
  const entries = [];
  for (const uri of uris) {
    const [, scheme, server] = /^([a-z0-9]+):\/\/(.*)$/.exec(uri);
    if (scheme === 'direct') entries.push('DIRECT');
    else if (scheme === 'http' || scheme === 'ftp') entries.push(`PROXY ${server}`);
    else if (scheme === 'socks5') entries.push(`SOCKS ${server}`);
    else if (scheme !== 'socks4a' && scheme !== 'socks4') entries.push(`${scheme} ${server}`);
  }
  return entries;
}

function reference(env, urls) {
  const run = spawnSync(PYTHON, [REFERENCE, ...urls], {
    env: { ...env, GIO_USE_PROXY_RESOLVER: 'gnome' },
    encoding: 'utf8',
  });
  assert.equal(run.status, 0, run.stderr);
  return Object.fromEntries(
    Object.entries(JSON.parse(run.stdout)).map(([u, l]) => [u, glibEntries(l)]),
  );
}

const IGNORE_HOSTS = [
  'localhost',
  '127.0.0.0/8',
  '::1',
  'example.com',
  '*.corp',
  '.dot.org',
  '10.0.0.0/8',
  'fe80::/10',
  '192.168.1.1',
  'port.org:8080',
  '[::2]:443',
  '192.168.1.2:80',
  'bücher.example',
  'xn--caf-dma.example',
  'Upper.Example',
  ' spaced.org',
  'trail.org.',
  '::ffff:10.0.0.1',
  '172.16.0.0/33',
  'zero.org:0',
  '*',
];

// Hosts on every side of each entry: names, subdomains, look-alikes, addresses in and out of the
// ranges, written ports and the scheme's default one, spellings the URL parser rewrites.
const URLS = [
  'http://a/',
  'https://a/',
  'ftp://a/',
  'ws://a/',
  'http://localhost/',
  'http://127.0.0.1/',
  'http://127.9.9.9:8080/',
  'http://[::1]/',
  'http://[0:0::1]/',
  'http://example.com/',
  'http://www.example.com/',
  'http://xexample.com/',
  'http://example.com./',
  'http://EXAMPLE.com/',
  'http://ex%61mple.com/',
  'http://corp/',
  'http://a.corp/',
  'http://dot.org/',
  'http://a.b.dot.org/',
  'http://10.1.2.3/',
  'http://11.1.2.3/',
  'http://[fe80::1]/',
  'http://[fec0::1]/',
  'http://192.168.1.1/',
  'http://192.168.1.1:81/',
  'http://192.168.1.2/',
  'http://192.168.1.2:80/',
  'http://port.org/',
  'http://port.org:8080/',
  'http://sub.port.org:8080/',
  'http://port.org:80/',
  'https://[::2]/',
  'https://[::2]:443/',
  'http://xn--bcher-kva.example/',
  'http://www.bücher.example/',
  'http://upper.example/',
  'http://café.example/',
  'http://*.corp/',
  'http://user@example.com/',
  'http://spaced.org/',
  'http://trail.org/',
  'http://trail.org./',
  'http://[::ffff:10.0.0.1]/',
  'http://10.0.0.1/',
  'http://172.16.1.1/',
  'http://zero.org:99/',
];

test('manual mode and ignore-hosts answer as GLib itself does, URL by URL', {
  skip: skipReason(),
}, async (t) => {
  const hosts = `[${IGNORE_HOSTS.map((h) => `'${h}'`).join(', ')}]`;
  // [label, settings rows]
  const CASES = [
    [
      'http and socks, use-same-proxy',
      [
        ['http', 'host', 'hp'],
        ['http', 'port', '3128'],
        ['socks', 'host', 'sp'],
        ['socks', 'port', '1080'],
      ],
    ],
    [
      'every server its own',
      [
        ['', 'use-same-proxy', 'false'],
        ['http', 'host', 'hp'],
        ['http', 'port', '3128'],
        ['https', 'host', 'shp'],
        ['https', 'port', '443'],
        ['ftp', 'host', 'fp'],
        ['ftp', 'port', '2121'],
      ],
    ],
    [
      'http alone, use-same-proxy',
      [
        ['http', 'host', 'hp'],
        ['http', 'port', '3128'],
      ],
    ],
    [
      'http alone, each scheme its own',
      [
        ['', 'use-same-proxy', 'false'],
        ['http', 'host', 'hp'],
        ['http', 'port', '3128'],
      ],
    ],
  ];
  for (const [label, rows] of CASES) {
    await t.test(label, (st) => {
      const env = settingsFolder(st, [
        ['', 'mode', 'manual'],
        ['', 'ignore-hosts', hosts],
        ...rows,
      ]);
      const expected = reference(env, URLS);
      const read = ours(env, URLS);
      assert.equal(read.configuration.source, 'gnome');
      assert.deepEqual(read.answers, expected);
    });
  }
});

test('each mode as proxyConfiguration, pacStatus and LocalhostProxied read it', {
  skip: skipReason(),
}, async (t) => {
  const manual = [
    ['', 'mode', 'manual'],
    ['http', 'host', 'hp'],
    ['http', 'port', '3128'],
  ];
  // [label, settings rows, configuration, localhostProxied, resolveProxy of http://a/]
  const CASES = [
    [
      'manual with GNOME default ignore-hosts',
      manual,
      { autoDetect: false, autoConfigUrl: null, proxy: 'http=hp:3128;https=hp:3128;hp:3128' },
      'false',
      ['PROXY hp:3128'],
    ],
    [
      'manual without a loopback entry',
      [...manual, ['', 'ignore-hosts', "['.corp']"]],
      { bypass: '.corp' },
      'true',
      ['PROXY hp:3128'],
    ],
    [
      'auto with a PAC URL that cannot be fetched: DIRECT',
      [
        ['', 'mode', 'auto'],
        ['', 'autoconfig-url', 'http://127.0.0.1:9/proxy.pac'],
        ['http', 'host', 'hp'],
      ],
      { autoDetect: false, autoConfigUrl: 'http://127.0.0.1:9/proxy.pac', proxy: null },
      'false',
      ['DIRECT'],
    ],
    [
      'none',
      [['http', 'host', 'hp']],
      { autoDetect: false, autoConfigUrl: null, proxy: null, bypass: null },
      'true',
      ['DIRECT'],
    ],
  ];
  for (const [label, rows, configuration, localhostProxied, answer] of CASES) {
    await t.test(label, (st) => {
      const read = ours(settingsFolder(st, rows), ['http://a/']);
      assert.deepEqual(read.configuration, {
        ...read.configuration,
        ...configuration,
        source: 'gnome',
      });
      assert.equal(read.localhostProxied, localhostProxied);
      // No script: none is named, or it cannot be fetched (automatic detection: wpad.test.js).
      assert.equal(read.pacStatus, 'noPacFile');
      assert.deepEqual(read.answers['http://a/'], answer);
    });
  }
});

test('the proxy variables come before GNOME, and other desktops read none', {
  skip: skipReason(),
}, (t) => {
  const env = settingsFolder(t, [
    ['', 'mode', 'manual'],
    ['http', 'host', 'hp'],
    ['http', 'port', '3128'],
  ]);
  const withVariable = ours({ ...env, http_proxy: 'http://env:1' }, ['http://a/']);
  assert.equal(withVariable.configuration.source, 'environment');
  assert.deepEqual(withVariable.answers['http://a/'], ['PROXY env:1']);
  // no_proxy names no proxy: GNOME's settings still apply.
  const withNoProxy = ours({ ...env, no_proxy: 'a' }, ['http://a/']);
  assert.equal(withNoProxy.configuration.source, 'gnome');
  assert.deepEqual(withNoProxy.answers['http://a/'], ['PROXY hp:3128']);
  const { XDG_CURRENT_DESKTOP, ...noDesktop } = env;
  for (const other of [
    ours({ ...env, XDG_CURRENT_DESKTOP: 'XFCE' }, ['http://a/']),
    ours(noDesktop, ['http://a/']),
  ]) {
    assert.equal(other.configuration.source, 'none');
    assert.deepEqual(other.answers['http://a/'], ['DIRECT']);
  }
  const bySession = ours({ ...noDesktop, DESKTOP_SESSION: 'ubuntu' }, ['http://a/']);
  assert.equal(bySession.configuration.source, 'gnome');
});

test('a missing schema reads as no settings instead of GLib aborting the process', {
  skip: skipReason(),
}, (t) => {
  const empty = fs.mkdtempSync(path.join(os.tmpdir(), 'proxy-resolver-noschema-'));
  t.after(() => fs.rmSync(empty, { recursive: true, force: true }));
  const env = settingsFolder(t, [['', 'mode', 'manual']]);
  const read = ours({ ...env, XDG_DATA_DIRS: empty, XDG_DATA_HOME: empty }, ['http://a/']);
  assert.equal(read.configuration.source, 'none');
  assert.deepEqual(read.answers['http://a/'], ['DIRECT']);
});

// A child in a mount namespace of its own where an empty file hides libgio.
test('without libgio the library loads and GNOME reads as no settings', {
  skip: hidingSkipReason() || skipReason(),
}, (t) => {
  const env = settingsFolder(t, [
    ['', 'mode', 'manual'],
    ['http', 'host', 'hp'],
    ['http', 'port', '3128'],
  ]);
  const hidden = withoutLibgio(env.XDG_CONFIG_HOME, [process.execPath, CHILD, 'http://a/']);
  const run = spawnSync(hidden.command, hidden.args, { env, encoding: 'utf8' });
  assert.equal(run.status, 0, run.stderr);
  const read = JSON.parse(run.stdout);
  assert.equal(read.configuration.source, 'none');
  assert.deepEqual(read.answers['http://a/'], ['DIRECT']);
  assert.equal(read.localhostProxied, 'true');
});
