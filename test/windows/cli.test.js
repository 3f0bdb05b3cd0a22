'use strict';

// The command-line tool under Windows, with a PAC file served by another process.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { spawn } = require('node:child_process');
const { spawnSync } = require('../spawn');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { windowsOnly, CONNECTIONS, ProxyFlags, preserveRegValue, writeConnectionSettings } =
  require('./helpers');

const root = path.join(__dirname, '..', '..');

// The tool as an installed package holds it: the library under test as its prebuilt library.
function installedPackage(t) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'proxy-resolver-package-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  for (const file of ['package.json', 'index.js', path.join('lib', 'native-library.js'), path.join('bin', 'proxy-resolver.js')]) {
    fs.mkdirSync(path.dirname(path.join(dir, file)), { recursive: true });
    fs.copyFileSync(path.join(root, file), path.join(dir, file));
  }
  const prebuilt = path.join(dir, 'prebuilds', 'win32-x64', 'ProxyResolverWin.node');
  fs.mkdirSync(path.dirname(prebuilt), { recursive: true });
  fs.copyFileSync(process.env.PROXY_RESOLVER_ADDON, prebuilt);
  return dir;
}

test('the tool prints the proxy a PAC file gives', { skip: windowsOnly }, async (t) => {
  t.after(preserveRegValue(CONNECTIONS, 'DefaultConnectionSettings'));
  const pac = 'function FindProxyForURL(url, host) { return host == "direct.example" ? "DIRECT" : "PROXY pac.example:8080"; }';
  const server = spawn(process.execPath, ['-e', `require('http').createServer((q, s) => s.end(${JSON.stringify(pac)}))
    .listen(0, '127.0.0.1', function () { console.log(this.address().port); });`], { stdio: ['ignore', 'pipe', 'inherit'] });
  t.after(() => server.kill());
  const port = await new Promise((resolve) => server.stdout.once('data', (d) => resolve(String(d).trim())));
  writeConnectionSettings({ flags: ProxyFlags.DIRECT | ProxyFlags.AUTO_PROXY_URL, pacUrl: `http://127.0.0.1:${port}/proxy.pac` });

  const cli = path.join(installedPackage(t), 'bin', 'proxy-resolver.js');
  const json = (url) => {
    const result = spawnSync(process.execPath, [cli, '--json', url], { encoding: 'utf8' });
    assert.equal(result.status, 0, result.stderr);
    return JSON.parse(result.stdout);
  };
  assert.deepEqual(
    { ...json('http://h.example/'), locale: undefined },
    { url: 'http://h.example/', proxy: 'pac.example:8080', pacStatus: 'proxied', localhostProxied: 'true', locale: undefined },
  );
  assert.equal(json('http://direct.example/').proxy, 'DIRECT');
});
