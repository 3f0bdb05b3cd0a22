'use strict';

// npm's install step must not need a compiler when a matching prebuilt library ships.
const test = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');

const root = path.join(__dirname, '..', '..');

test('install uses a prebuilt library and builds nothing', (t) => {
  const packageDir = fs.mkdtempSync(path.join(os.tmpdir(), 'proxy-resolver-install-'));
  t.after(() => fs.rmSync(packageDir, { recursive: true, force: true }));

  fs.copyFileSync(path.join(root, 'package.json'), path.join(packageDir, 'package.json'));
  for (const file of [path.join('scripts', 'install.js'), path.join('lib', 'native-library.js')]) {
    fs.mkdirSync(path.dirname(path.join(packageDir, file)), { recursive: true });
    fs.copyFileSync(path.join(root, file), path.join(packageDir, file));
  }
  fs.symlinkSync(path.join(root, 'node_modules'), path.join(packageDir, 'node_modules'));
  const prebuilt = path.join(packageDir, 'prebuilds', `${process.platform}-${process.arch}`, 'ProxyResolverLinux.node');
  fs.mkdirSync(path.dirname(prebuilt), { recursive: true });
  fs.copyFileSync(path.join(root, 'build', 'Release', 'ProxyResolverLinux.node'), prebuilt);

  const env = { ...process.env };
  delete env.npm_config_build_from_source;
  const run = spawnSync(process.execPath, ['scripts/install.js'], { cwd: packageDir, env, encoding: 'utf8' });

  assert.equal(run.status, 0, run.stderr);
  assert.ok(run.stdout.includes(path.join('prebuilds', `${process.platform}-${process.arch}`, 'ProxyResolverLinux.node')), run.stdout);
  assert.equal(fs.existsSync(path.join(packageDir, 'build')), false);
  // The prebuilt library loads through the package's own entry point.
  fs.copyFileSync(path.join(root, 'index.js'), path.join(packageDir, 'index.js'));
  const load = spawnSync(process.execPath, ['-p', 'Object.keys(require(".")).length'], { cwd: packageDir, encoding: 'utf8' });
  assert.equal(load.stdout.trim(), '9', load.stderr);
});

test('the npm package holds everything a build from source needs', (t) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'proxy-resolver-pack-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  const pack = spawnSync('npm', ['pack', '--pack-destination', dir, '--ignore-scripts'], { cwd: root, encoding: 'utf8' });
  assert.equal(pack.status, 0, pack.stderr);
  const tarball = fs.readdirSync(dir).find((file) => file.endsWith('.tgz'));
  assert.equal(spawnSync('tar', ['-xzf', path.join(dir, tarball), '-C', dir]).status, 0);

  const packageDir = path.join(dir, 'package');
  fs.rmSync(path.join(packageDir, 'prebuilds'), { recursive: true, force: true });
  fs.symlinkSync(path.join(root, 'node_modules'), path.join(packageDir, 'node_modules'));
  const build = spawnSync(process.execPath, ['scripts/install.js', '--build-from-source'], { cwd: packageDir, encoding: 'utf8' });
  assert.equal(build.status, 0, build.stdout + build.stderr);
  const load = spawnSync(process.execPath, ['-p', 'Object.keys(require(".")).length'], { cwd: packageDir, encoding: 'utf8' });
  assert.equal(load.stdout.trim(), '9', load.stderr);
});
