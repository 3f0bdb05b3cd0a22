'use strict';

// PAC scripts named by the desktop's settings (KDE's kioslaverc, GNOME's keys through GLib's
// keyfile backend), served from loopback over http and https or read from file:, run by the
// library in a child: its answers through resolveProxy, ProxiesForURL and PacProxyStatus, the
// hostile scripts and servers, and how often a script is fetched.
const test = require('node:test');
const assert = require('node:assert/strict');
const { execFile, spawnSync } = require('node:child_process');
const fs = require('node:fs');
const net = require('node:net');
const path = require('node:path');
const { startPacRoutes, script, PAC_TYPE } = require('../helpers/pac-routes-server');
const { certificateFor } = require('../helpers/squid-proxy');
const { CURL, hidingSkipReason, withoutLibrary } = require('../helpers/hidden-library');
const {
  cleanEnvironment,
  gnomeSkipReason,
  temporaryFolder,
} = require('../helpers/desktop-environment');

const CHILD = path.join(__dirname, '..', 'fixtures', 'pac-calls.js');

const SCRIPT = `function FindProxyForURL(url, host) {
  if (host == "direct.example") return "DIRECT";
  if (shExpMatch(host, "*.socks.example")) return "SOCKS5 s:1080; PROXY p:3128";
  return "PROXY p1:8080; PROXY p2:8080; DIRECT";
}`;
const URLS = ['http://a.example/', 'http://direct.example/', 'https://x.socks.example/'];
// What SCRIPT gives for URLS: resolveProxy's entries, ProxiesForURL's text, and the status.
const SCRIPT_ANSWERS = {
  answers: {
    'http://a.example/': ['PROXY p1:8080', 'PROXY p2:8080', 'DIRECT'],
    'http://direct.example/': ['DIRECT'],
    'https://x.socks.example/': ['SOCKS5 s:1080', 'PROXY p:3128'],
  },
  proxies: {
    'http://a.example/': 'p1:8080',
    'http://direct.example/': 'http://direct.example/',
    'https://x.socks.example/': 'p:3128',
  },
  pacStatus: 'proxied',
};
// A script that cannot be had or run: as WinHTTP, the call fails and the answers go direct.
const FAILED_ANSWERS = {
  answers: Object.fromEntries(URLS.map((url) => [url, ['DIRECT']])),
  proxies: Object.fromEntries(URLS.map((url) => [url, url])),
  pacStatus: 'noPacFile',
};

// The environment of a KDE session whose kioslaverc names the script at `url`.
function kdeNaming(t, url) {
  const folder = temporaryFolder(t, 'proxy-resolver-pac-');
  const lines = ['[Proxy Settings]', 'ProxyType=2', `Proxy Config Script=${url}`, ''];
  fs.writeFileSync(path.join(folder, 'kioslaverc'), lines.join('\n'));
  return { ...cleanEnvironment(/^SSL_CERT/), XDG_CURRENT_DESKTOP: 'KDE', XDG_CONFIG_HOME: folder };
}

// The environment of a GNOME session in auto mode with `url` as autoconfig-url.
function gnomeNaming(t, url) {
  const folder = temporaryFolder(t, 'proxy-resolver-pac-');
  const env = {
    ...cleanEnvironment(/^SSL_CERT/),
    GSETTINGS_BACKEND: 'keyfile',
    XDG_CONFIG_HOME: folder,
  };
  for (const [key, value] of [
    ['mode', 'auto'],
    ['autoconfig-url', url],
  ]) {
    const set = spawnSync('gsettings', ['set', 'org.gnome.system.proxy', key, value], { env });
    assert.equal(set.status, 0, String(set.stderr));
  }
  return { ...env, XDG_CURRENT_DESKTOP: 'GNOME' };
}

// Runs the child asynchronously, so that this process's servers keep answering it; `prefix` is a
// command that starts it (and its arguments).
function ours(env, urls = URLS, rounds = 1, prefix = []) {
  const command = [...prefix, process.execPath, CHILD, ...urls];
  return new Promise((resolve, reject) => {
    execFile(
      command[0],
      command.slice(1),
      { env: { ...env, PAC_ROUNDS: String(rounds) }, encoding: 'utf8' },
      (error, stdout, stderr) => {
        if (error) return reject(new Error(`${error.message}\n${stderr}`));
        resolve({ ...JSON.parse(stdout), stderr });
      },
    );
  });
}

async function served(t, routes, tls) {
  const server = await startPacRoutes(routes, tls);
  t.after(() => server.close());
  return server;
}

test('a script over http, https and file: answers for each URL, on KDE and GNOME', async (t) => {
  const { key, cert } = certificateFor(['IP:127.0.0.1']);
  const folder = temporaryFolder(t, 'proxy-resolver-pac-');
  const caFile = path.join(folder, 'ca.pem');
  fs.writeFileSync(caFile, cert);
  const scriptFile = path.join(folder, 'proxy script.pac');
  fs.writeFileSync(scriptFile, SCRIPT);
  const plain = await served(t, { '/proxy.pac': script(SCRIPT) });
  const secure = await served(t, { '/proxy.pac': script(SCRIPT) }, { key, cert });
  const fileUrl = `file://${scriptFile.replace(/ /g, '%20')}`;
  // [label, settings' environment, what the script's answers are]
  const CASES = [
    ['KDE, http', () => kdeNaming(t, `${plain.base}/proxy.pac`), SCRIPT_ANSWERS],
    [
      'KDE, https with its CA trusted',
      () => ({ ...kdeNaming(t, `${secure.base}/proxy.pac`), SSL_CERT_FILE: caFile }),
      SCRIPT_ANSWERS,
    ],
    // The same server, its certificate not trusted: the script is never run.
    [
      'KDE, https from an unknown CA',
      () => kdeNaming(t, `${secure.base}/proxy.pac`),
      FAILED_ANSWERS,
    ],
    ['KDE, file:', () => kdeNaming(t, fileUrl), SCRIPT_ANSWERS],
  ];
  if (!gnomeSkipReason()) {
    CASES.push([
      'GNOME auto, http',
      () => gnomeNaming(t, `${plain.base}/proxy.pac`),
      SCRIPT_ANSWERS,
    ]);
    CASES.push(['GNOME auto, file:', () => gnomeNaming(t, fileUrl), SCRIPT_ANSWERS]);
  }
  for (const [label, env, expected] of CASES) {
    await t.test(label, async () => {
      const read = await ours(env());
      assert.deepEqual(read.rounds, [expected]);
    });
  }
});

test('scripts that cannot be had or run fail the call and answer direct', {
  concurrency: true,
}, async (t) => {
  const folder = temporaryFolder(t, 'proxy-resolver-pac-');
  // A script the redirect below must not reach: its answer would show it had been read.
  const local = path.join(folder, 'local.pac');
  fs.writeFileSync(local, 'function FindProxyForURL() { return "PROXY leaked:1"; }');
  const redirect = (location) => (request, response) => {
    response.writeHead(302, { Location: location });
    response.end();
  };
  // Another protocol libcurl follows redirects to unless told not to: any connection is a fault.
  let ftpConnections = 0;
  const ftp = net.createServer((socket) => {
    ftpConnections += 1;
    socket.destroy();
  });
  await new Promise((resolve) => ftp.listen(0, '127.0.0.1', resolve));
  t.after(() => ftp.close());
  const big = `function FindProxyForURL() { return "PROXY big:1"; }\n//${'x'.repeat(1 << 20)}`;
  const server = await served(t, {
    '/big.pac': script(big, { 'Content-Length': Buffer.byteLength(big) }),
    // Sent in pieces without a length, so that only counting the bytes can stop it.
    '/big-chunked.pac': (request, response) => {
      response.writeHead(200, PAC_TYPE);
      for (let i = 0; i < 20; i += 1) response.write(big.slice(0, 64 * 1024));
      response.end();
    },
    '/silent.pac': () => {},
    '/to-file.pac': redirect(`file://${local}`),
    '/to-ftp.pac': redirect(`ftp://127.0.0.1:${ftp.address().port}/proxy.pac`),
    '/to-itself.pac': redirect('/to-itself.pac'),
    '/error.pac': (request, response) => {
      response.writeHead(500, PAC_TYPE);
      response.end(SCRIPT);
    },
    '/throws.pac': script('function FindProxyForURL() { throw new Error("no"); }'),
    '/loops.pac': script('function FindProxyForURL() { while (true) {} }'),
    '/junk.pac': script('function FindProxyForURL() { return "GARBAGE here"; }'),
    '/syntax.pac': script('function FindProxyForURL( {'),
    '/none.pac': script('var nothing = 1;'),
  });
  const CASES = [
    ['a script over 1 MiB', '/big.pac'],
    ['a script over 1 MiB without a length', '/big-chunked.pac'],
    ['a server that never answers', '/silent.pac'],
    ['a 404', '/missing.pac'],
    ['a 500 with a script as its body', '/error.pac'],
    ['a redirect to file:', '/to-file.pac'],
    ['a redirect to ftp:', '/to-ftp.pac'],
    ['a redirect loop', '/to-itself.pac'],
    ['a script that throws', '/throws.pac'],
    ['a script that loops', '/loops.pac'],
    ['a script that answers junk', '/junk.pac'],
    ['a script that does not compile', '/syntax.pac'],
    ['a script without FindProxyForURL', '/none.pac'],
  ];
  await Promise.all(
    CASES.map(([label, route]) =>
      t.test(label, async () => {
        const read = await ours(kdeNaming(t, `${server.base}${route}`));
        assert.deepEqual(read.rounds, [FAILED_ANSWERS]);
      }),
    ),
  );
  assert.equal(ftpConnections, 0);
  // Redirects are followed, to http, a few times.
  const followed = await served(t, {
    '/proxy.pac': script(SCRIPT),
    '/moved-here.pac': redirect('/proxy.pac'),
  });
  const read = await ours(kdeNaming(t, `${followed.base}/moved-here.pac`));
  assert.deepEqual(read.rounds, [SCRIPT_ANSWERS]);
});

test('one fetch serves many calls, and the last good script outlives a failure', async (t) => {
  const server = await served(t, {
    '/proxy.pac': script(SCRIPT),
    // Stale at once, and the server fails from then on.
    '/once.pac': (request, response, n) => {
      if (n > 1) {
        response.writeHead(503);
        response.end();
        return;
      }
      script(SCRIPT, { 'Cache-Control': 'max-age=0' })(request, response);
    },
  });
  const many = await ours(kdeNaming(t, `${server.base}/proxy.pac`), URLS, 20);
  assert.equal(many.rounds.length, 20);
  for (const round of many.rounds) assert.deepEqual(round, SCRIPT_ANSWERS);
  assert.equal(server.hits('/proxy.pac'), 1);

  const kept = await ours(kdeNaming(t, `${server.base}/once.pac`), URLS, 3);
  for (const round of kept.rounds) assert.deepEqual(round, SCRIPT_ANSWERS);
  // The refetch once it went stale failed; the failure is then remembered for a while.
  assert.equal(server.hits('/once.pac'), 2);
});

// A child in a mount namespace of its own where an empty file hides libcurl.
test('without libcurl, http scripts fail as unfetchable and say why; file: still works', {
  skip: hidingSkipReason(CURL),
}, async (t) => {
  const folder = temporaryFolder(t, 'proxy-resolver-pac-');
  const scriptFile = path.join(folder, 'proxy.pac');
  fs.writeFileSync(scriptFile, SCRIPT);
  const server = await served(t, { '/proxy.pac': script(SCRIPT) });
  const { command, args } = withoutLibrary(CURL, folder, []);
  const hiding = [command, ...args];
  const overHttp = await ours(kdeNaming(t, `${server.base}/proxy.pac`), URLS, 2, hiding);
  assert.deepEqual(overHttp.rounds, [FAILED_ANSWERS, FAILED_ANSWERS]);
  assert.equal(server.hits('/proxy.pac'), 0);
  // Said once, however many calls failed.
  assert.equal(
    overHttp.stderr,
    'proxy-resolver: PAC scripts over http: and https: need libcurl (libcurl.so.4), ' +
      'which could not be loaded\n',
  );
  const fromFile = await ours(kdeNaming(t, `file://${scriptFile}`), URLS, 1, hiding);
  assert.deepEqual(fromFile.rounds, [SCRIPT_ANSWERS]);
  assert.equal(fromFile.stderr, '');
});
