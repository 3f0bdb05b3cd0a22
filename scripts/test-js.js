#!/usr/bin/env node
'use strict';
// The JavaScript suite in this machine's node: test/*.test.js, which every library passes, and
// the folder of the chosen library's own tests.
//   node scripts/test-js.js [host|fake] [node --test options...]
// host (the default) is the library the package loads here, with the folder of this platform;
// fake is the fake-platform add-on that `npm run build:dev` builds, with test/fake/
// (PROXY_RESOLVER_FAKE_ADDON picks another build of it, as for the benchmarks).
// The Windows library under Wine has its own runner (scripts/test-windows.js).

const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');

const ROOT = path.resolve(__dirname, '..');

// The Windows tests share one registry, so they run one file at a time.
const HOST_SUITES = {
  linux: { folder: 'linux', options: [] },
  win32: { folder: 'windows', options: ['--test-concurrency=1'] },
};

function suiteFor(library) {
  if (library === 'fake') {
    return {
      folder: 'fake',
      options: [],
      env: {
        PROXY_RESOLVER_ADDON:
          process.env.PROXY_RESOLVER_FAKE_ADDON ||
          path.join('build', 'test-addon', 'ProxyResolverFake.node'),
      },
    };
  }
  if (library !== 'host')
    throw new Error(`unknown library ${library}; usage: test-js.js [host|fake] [options...]`);
  const suite = HOST_SUITES[process.platform];
  if (!suite)
    throw new Error(
      `no JavaScript suite for ${process.platform}: add its test folder to scripts/test-js.js`,
    );
  return { ...suite, env: {} };
}

function testFiles(folder) {
  const dir = path.join(ROOT, folder);
  return fs
    .readdirSync(dir)
    .filter((f) => f.endsWith('.test.js'))
    .sort()
    .map((f) => path.join(folder, f));
}

function main() {
  const args = process.argv.slice(2);
  const library = args[0] && !args[0].startsWith('-') ? args.shift() : 'host';
  const { folder, options, env } = suiteFor(library);
  const files = [...testFiles('test'), ...testFiles(path.join('test', folder))];
  const run = spawnSync(process.execPath, ['--test', ...options, ...args, ...files], {
    cwd: ROOT,
    env: { ...process.env, ...env },
    stdio: 'inherit',
  });
  return run.status ?? 1;
}

try {
  process.exitCode = main();
} catch (err) {
  console.error(err.message);
  process.exitCode = 1;
}
