'use strict';

// The command-line tool under Windows, with a PAC file served by another process.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { spawnStarted, spawnSync } = require('../helpers/spawn');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { X509Certificate } = require('node:crypto');
const addon = require('../helpers/addon');
const {
  windowsOnly,
  CONNECTIONS,
  INTERNET_SETTINGS,
  ProxyFlags,
  preserveRegValue,
  writeConnectionSettings,
  setRegValue,
  deleteRegValue,
} = require('../helpers/windows-registry');
const { startPacServer } = require('../helpers/pac-server');

const root = path.join(__dirname, '..', '..');

// The tool as an installed package holds it: the library under test as its prebuilt library.
function installedPackage(t) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'proxy-resolver-package-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  for (const file of ['package.json', 'index.js', 'bin', 'lib']) {
    fs.cpSync(path.join(root, file), path.join(dir, file), { recursive: true });
  }
  const prebuilt = path.join(dir, 'prebuilds', 'win32-x64', 'ProxyResolverWin.node');
  fs.mkdirSync(path.dirname(prebuilt), { recursive: true });
  fs.copyFileSync(process.env.PROXY_RESOLVER_ADDON, prebuilt);
  return dir;
}

test('the tool prints the proxy a PAC file gives', { skip: windowsOnly }, async (t) => {
  t.after(preserveRegValue(CONNECTIONS, 'DefaultConnectionSettings'));
  const pac =
    'function FindProxyForURL(url, host) { ' +
    'return host == "direct.example" ? "DIRECT" : "PROXY pac.example:8080"; }';
  const server = await startPacServer({ '/proxy.pac': pac });
  t.after(server.close);
  writeConnectionSettings({
    flags: ProxyFlags.DIRECT | ProxyFlags.AUTO_PROXY_URL,
    pacUrl: `${server.base}/proxy.pac`,
  });

  const cli = path.join(installedPackage(t), 'bin', 'proxy-resolver.js');
  const json = (url) => {
    const result = spawnSync(process.execPath, [cli, '--json', url], { encoding: 'utf8' });
    assert.equal(result.status, 0, result.stderr);
    return JSON.parse(result.stdout);
  };
  assert.deepEqual(
    { ...json('http://h.example/'), locale: undefined },
    {
      url: 'http://h.example/',
      proxy: ['PROXY pac.example:8080'],
      pacStatus: 'proxied',
      localhostProxied: true,
      locale: undefined,
    },
  );
  assert.deepEqual(json('http://direct.example/').proxy, ['DIRECT']);
});

test('certs lists each certificate of the stores once', { skip: windowsOnly }, (t) => {
  const cli = path.join(installedPackage(t), 'bin', 'proxy-resolver.js');
  // Store names match without regard to case: "root" is the store Windows and Wine report as
  // "Root", and the current user's "ROOT" where the registry spells its key so.
  const certs = (...args) =>
    spawnSync(process.execPath, [cli, 'certs', ...args], { encoding: 'utf8' });
  const result = certs('--json', '--pem', 'root');
  assert.equal(result.status, 0, result.stderr);
  const { count, certificates } = JSON.parse(result.stdout);
  const der = (pem) => new X509Certificate(pem).raw.toString('base64');
  const expected = [...new Set(addon.SystemRootCA(['Root', 'ROOT']).map(der))];
  assert.ok(count > 0);
  assert.equal(count, expected.length);
  assert.deepEqual(
    certificates.map(({ pem }) => der(pem)),
    expected,
  );
  assert.deepEqual(
    certificates.map(({ subject }) => subject),
    certificates.map(({ pem }) => new X509Certificate(pem).subject.split('\n').join(', ')),
  );
  const missing = certs('Root', 'NoSuchStore');
  assert.deepEqual(
    [missing.status, missing.stdout, missing.stderr],
    [1, '', 'proxy-resolver: no certificate store is named "NoSuchStore"\n'],
  );
  // After --, a name that starts with "-" is a store's name.
  const dashed = certs('--', '-Root');
  assert.deepEqual(
    [dashed.status, dashed.stderr],
    [1, 'proxy-resolver: no certificate store is named "-Root"\n'],
  );
});

test('watch prints a line when the Internet Settings change', { skip: windowsOnly }, async (t) => {
  const cli = path.join(installedPackage(t), 'bin', 'proxy-resolver.js');
  t.after(() => deleteRegValue(INTERNET_SETTINGS, 'CliWatchProbe'));
  const options = { stdio: ['ignore', 'pipe', 'pipe'] };
  const tool = await spawnStarted(process.execPath, [cli, 'watch'], options);
  const exited = new Promise((resolve) => tool.once('exit', resolve));
  let output = '';
  let errors = '';
  tool.stdout.on('data', (data) => {
    output += data;
  });
  tool.stderr.on('data', (data) => {
    errors += data;
  });
  try {
    // The watch arms its notification on its own thread: change until the tool has printed.
    for (let n = 1; !output.includes('\n'); n += 1) {
      if (n > 100) assert.fail(`no change was printed ${errors}`);
      setRegValue(INTERNET_SETTINGS, 'CliWatchProbe', 'REG_SZ', `probe-${process.pid}-${n}`);
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
  } finally {
    // Windows has no interrupt to send; the package folder can go only once the tool has.
    tool.kill();
    await exited;
  }
  assert.match(output.split('\n')[0], /^\d{4}-\d\d-\d\dT[\d:.]+Z changed$/);
});

test('a reader that goes away ends the tool quietly, with status 0', {
  skip: windowsOnly,
}, async (t) => {
  const cli = path.join(installedPackage(t), 'bin', 'proxy-resolver.js');
  t.after(() => deleteRegValue(INTERNET_SETTINGS, 'CliClosedProbe'));
  for (const args of [['certs', '--pem', 'Root'], ['--rules', 'p1:80', 'http://h/'], ['watch']]) {
    await t.test(args.join(' '), async () => {
      const tool = await spawnStarted(process.execPath, [cli, ...args], {
        stdio: ['ignore', 'pipe', 'pipe'],
      });
      tool.stdout.destroy();
      let errors = '';
      tool.stderr.on('data', (data) => {
        errors += data;
      });
      let code = null;
      const exited = new Promise((resolve) =>
        tool.once('exit', (status) => {
          code = status;
          resolve();
        }),
      );
      // watch writes only on a change: change until the tool has ended.
      for (let n = 1; code === null && args[0] === 'watch'; n += 1) {
        if (n > 100) {
          tool.kill();
          assert.fail(`the tool did not end ${errors}`);
        }
        setRegValue(INTERNET_SETTINGS, 'CliClosedProbe', 'REG_SZ', `probe-${process.pid}-${n}`);
        await new Promise((resolve) => setTimeout(resolve, 100));
      }
      await exited;
      assert.deepEqual({ code, errors }, { code: 0, errors: '' });
    });
  }
});
