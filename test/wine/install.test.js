'use strict';

// The packed tarball installed where Windows users install: npm's own JavaScript (the npm
// package from the registry) run by node.exe under Wine, offline from a cache filled on this
// host, with no compiler on the Windows PATH. Driven from Linux: each step is one launch of
// node.exe in a fresh prefix.
const { describe, test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { packedPackage } = require('../helpers/packed-package');
const { ROOT, toWindowsPath, unpackedPackage, findNodeExe, createWinePrefix, runNodeInWine } =
  require('../../scripts/wine-env');

const NPM_VERSION = '10.9.11';
const fixture = toWindowsPath(path.join(ROOT, 'test', 'fixtures', 'every-function.js'));
const LINUX_LIBRARY = path.join('prebuilds', 'linux-x64', 'ProxyResolverLinux.node');

let wine;
let project;
let installed;
let nodeExe;
before(() => {
  wine = createWinePrefix();
  nodeExe = findNodeExe();
  project = path.join(wine.dir, 'project');
  installed = path.join(project, 'node_modules', 'proxy-resolver');
  fs.mkdirSync(project);
  fs.writeFileSync(
    path.join(project, 'package.json'),
    JSON.stringify({ name: 'app', version: '1.0.0', private: true }),
  );
});
after(() => wine?.close());

// One launch of a node.exe whose directory is the only addition to Wine's PATH (C:\windows and
// its system32), as on a machine where Node.js is installed and no compiler is.
function launch(args, exe = nodeExe) {
  return runNodeInWine({
    prefix: wine,
    nodeExe: exe,
    args,
    cwd: project,
    env: { WINEPATH: toWindowsPath(path.dirname(exe)), PROXY_RESOLVER_ADDON: undefined },
  });
}

async function functionsIn(exe) {
  const { code, output } = await launch([fixture, toWindowsPath(installed)], exe);
  assert.equal(code, 0, output);
  return JSON.parse(output.trim().split('\n').pop());
}

describe('npm under Wine installs the packed tarball', () => {
  before(async () => {
    const tarball = packedPackage();
    const cache = path.join(wine.dir, 'npm-cache');
    const filled = spawnSync('npm', ['cache', 'add', tarball, '--cache', cache], {
      encoding: 'utf8',
    });
    assert.equal(filled.status, 0, filled.stderr);
    const npmCli = path.join(unpackedPackage('npm', NPM_VERSION), 'bin', 'npm-cli.js');
    const { code, output } = await launch([
      toWindowsPath(npmCli),
      'install',
      toWindowsPath(tarball),
      '--offline',
      '--foreground-scripts',
      '--no-audit',
      '--no-fund',
      '--cache',
      toWindowsPath(cache),
    ]);
    assert.equal(code, 0, output);
    // No install script runs (npm shows each as "> name@version event"), and npm warns of nothing.
    assert.doesNotMatch(output, /^> proxy-resolver@/m);
    assert.doesNotMatch(output, /\bwarn/i);
  });

  test('builds nothing, and node.exe gets the nine functions', async () => {
    assert.equal(fs.existsSync(path.join(installed, 'build')), false);
    const answer = await functionsIn(nodeExe);
    assert.equal(answer.functions.length, 9);
    assert.deepEqual(answer.GetServerURLFromRules, { error: '', value: 'p2:443' });
    assert.equal(typeof answer.ProxiesForURL, 'string');
    assert.ok(answer.SystemRootCACount > 0);
  });

  test('a renamed copy of node.exe (as an Electron application is) gets them too', async () => {
    const renamed = path.join(wine.dir, 'renamed', 'application.exe');
    fs.mkdirSync(path.dirname(renamed));
    fs.copyFileSync(nodeExe, renamed);
    assert.equal((await functionsIn(renamed)).functions.length, 9);
  });

  test('node.exe loads the Windows library when a Linux build sits in build/Release', async (t) => {
    const linuxBuild = path.join(installed, 'build', 'Release', 'ProxyResolverLinux.node');
    fs.mkdirSync(path.dirname(linuxBuild), { recursive: true });
    fs.copyFileSync(path.join(installed, LINUX_LIBRARY), linuxBuild);
    t.after(() => fs.rmSync(path.join(installed, 'build'), { recursive: true, force: true }));
    assert.equal((await functionsIn(nodeExe)).functions.length, 9);
  });

  test('the oldest Node.js engines allows runs it, the JavaScript layer included', async () => {
    const engines = JSON.parse(fs.readFileSync(path.join(ROOT, 'package.json'), 'utf8')).engines
      .node;
    const oldest = findNodeExe(engines.match(/\d+\.\d+\.\d+/)[0]);
    const answer = await functionsIn(oldest);
    assert.equal(answer.functions.length, 9);
    assert.deepEqual(answer.GetServerURLFromRules, { error: '', value: 'p2:443' });

    // Placed in the project, where the package's name resolves through its exports map.
    const layer = path.join(project, 'javascript-layer.mjs');
    fs.copyFileSync(path.join(ROOT, 'test', 'fixtures', 'javascript-layer.mjs'), layer);
    const { code, output } = await launch([toWindowsPath(layer)], oldest);
    assert.equal(code, 0, output);
    const shaped = JSON.parse(output.trim().split('\n').pop());
    assert.equal(shaped.esmNamed, true);
    assert.equal(shaped.commonJsPromises, true);
    assert.deepEqual(shaped.serverForUrl, { server: 'p2:443', duplicates: [] });
    assert.equal(typeof shaped.locale, 'string');
    assert.ok(shaped.certificates > 0);
  });
});
