'use strict';

// How an application gets the library: npm installs the packed package without running any
// script (the prebuilt library serves), and a build from source is one documented command.
const test = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { packedPackage } = require('../helpers/packed-package');
const { unpackedPackage } = require('../../scripts/wine-env');

const root = path.join(__dirname, '..', '..');
const run = (command, args, options = {}) =>
  spawnSync(command, args, { encoding: 'utf8', ...options });
const functionCount = (packageDir) =>
  run(process.execPath, ['-p', 'Object.keys(require(process.argv[1])).length', packageDir]);

test('npm installs the packed package, running no script; no npm version warns', async (t) => {
  const tarball = packedPackage();
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'proxy-resolver-install-'));
  t.after(() => fs.rmSync(work, { recursive: true, force: true }));
  const cache = path.join(work, 'npm-cache');
  assert.equal(run('npm', ['cache', 'add', tarball, '--cache', cache]).status, 0);
  // [label, npm's command-line script]: the host's npm (11 or later), and the npm 10 of Node.js 22.
  const NPMS = [
    ['host npm', fs.realpathSync(run('sh', ['-c', 'command -v npm']).stdout.trim())],
    ['npm 10.9.11', path.join(unpackedPackage('npm', '10.9.11'), 'bin', 'npm-cli.js')],
  ];
  for (const [label, npmCli] of NPMS) {
    await t.test(label, () => {
      const project = fs.mkdtempSync(path.join(work, 'project-'));
      fs.writeFileSync(
        path.join(project, 'package.json'),
        JSON.stringify({ name: 'app', version: '1.0.0', private: true }),
      );
      const install = run(
        process.execPath,
        [
          npmCli,
          'install',
          tarball,
          '--offline',
          '--foreground-scripts',
          '--no-audit',
          '--no-fund',
          '--cache',
          cache,
        ],
        { cwd: project },
      );
      const output = install.stdout + install.stderr;
      assert.equal(install.status, 0, output);
      // With --foreground-scripts npm shows each script it runs as "> name@version event".
      assert.doesNotMatch(output, /^> proxy-resolver@/m);
      assert.doesNotMatch(output, /\bwarn/i);
      const installed = path.join(project, 'node_modules', 'proxy-resolver');
      assert.equal(fs.existsSync(path.join(installed, 'build')), false);
      assert.equal(functionCount(installed).stdout.trim(), '9');
    });
  }
});

test('the npm package builds from source with its documented command', async (t) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'proxy-resolver-pack-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  const pack = run('npm', ['pack', '--pack-destination', dir, '--ignore-scripts'], { cwd: root });
  assert.equal(pack.status, 0, pack.stderr);
  const tarball = fs.readdirSync(dir).find((file) => file.endsWith('.tgz'));
  assert.equal(spawnSync('tar', ['-xzf', path.join(dir, tarball), '-C', dir]).status, 0);
  // An application's folder with the package, without prebuilt libraries, in its node_modules.
  const application = path.join(dir, 'application');
  const packageDir = path.join(application, 'node_modules', 'proxy-resolver');
  fs.mkdirSync(path.dirname(packageDir), { recursive: true });
  fs.renameSync(path.join(dir, 'package'), packageDir);
  fs.rmSync(path.join(packageDir, 'prebuilds'), { recursive: true, force: true });
  const command = ['node_modules/proxy-resolver/scripts/build-from-source.js'];

  await t.test('without the build tools it says which to install', () => {
    const build = run(process.execPath, command, { cwd: application });
    assert.equal(build.status, 1);
    assert.match(
      build.stderr,
      /needs cmake-js, node-addon-api and node-api-headers: npm install --save-dev cmake-js@8 /,
    );
  });
  await t.test('with them beside the package', () => {
    for (const name of ['cmake-js', 'node-addon-api', 'node-api-headers']) {
      fs.symlinkSync(
        path.join(root, 'node_modules', name),
        path.join(application, 'node_modules', name),
      );
    }
    const build = run(process.execPath, command, { cwd: application });
    assert.equal(build.status, 0, build.stdout + build.stderr);
    assert.ok(fs.existsSync(path.join(packageDir, 'build', 'Release', 'ProxyResolverLinux.node')));
    const load = functionCount(packageDir);
    assert.equal(load.stdout.trim(), '9', load.stderr);
  });
});
