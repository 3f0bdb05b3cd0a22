#!/usr/bin/env node
'use strict';
// Runs the JS suites against the Windows library:
//   npm run test:windows [-- --no-build] [test files...]
// test/*.test.js run on every backend, test/windows/*.test.js only on Windows.
// On Linux they run in node.exe under Wine in a fresh prefix; on Windows in
// the native node against the MSVC build. The test files share one registry,
// so they run one at a time. On Linux, test/wine/*.test.js then run in the host
// node: they drive node.exe themselves (npm installing the packed package).

const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { ROOT, ADDON, toWindowsPath, sanitizedEnv, findNodeExe, createWinePrefix, runNodeInWine } =
  require('./wine-env');

function testFiles(picked) {
  if (picked.length) return picked.map((f) => path.resolve(f));
  const list = (dir) => {
    const abs = path.join(ROOT, dir);
    if (!fs.existsSync(abs)) return [];
    return fs
      .readdirSync(abs)
      .filter((f) => f.endsWith('.test.js'))
      .sort()
      .map((f) => path.join(abs, f));
  };
  return [...list('test'), ...list(path.join('test', 'windows'))];
}

function npmRun(script) {
  // npm is a .cmd on Windows, which needs a shell.
  const r = spawnSync(`npm run ${script}`, { cwd: ROOT, stdio: 'inherit', shell: true });
  if (r.status !== 0) process.exit(r.status ?? 1);
}

const seconds = (from, to = Date.now()) => ((to - from) / 1000).toFixed(1);

async function onLinux(files) {
  const addon = process.env.PROXY_RESOLVER_ADDON || ADDON;
  if (!fs.existsSync(addon)) throw new Error(`${addon} is missing: run without --no-build`);
  const nodeExe = findNodeExe();

  const start = Date.now();
  const wine = createWinePrefix();
  const booted = Date.now();
  // Ctrl-C would otherwise leave the prefix and its server behind.
  process.once('SIGINT', () => {
    wine.close();
    process.exit(130);
  });
  try {
    const { code, signal, output } = await runNodeInWine({
      prefix: wine,
      nodeExe,
      args: ['--test', '--test-concurrency=1', '--test-reporter=tap', ...files.map(toWindowsPath)],
    });
    process.stdout.write(output);
    process.stderr.write(
      `wine: prefix boot ${seconds(start, booted)} s, test run ${seconds(booted)} s\n`,
    );
    return signal ? 1 : code;
  } finally {
    wine.close();
  }
}

function onWindows(files) {
  const env = {
    ...sanitizedEnv(),
    PROXY_RESOLVER_ADDON:
      process.env.PROXY_RESOLVER_ADDON ||
      path.join(ROOT, 'build', 'Release', 'ProxyResolverWin.node'),
  };
  const r = spawnSync(process.execPath, ['--test', '--test-concurrency=1', ...files], {
    cwd: ROOT,
    env,
    stdio: 'inherit',
  });
  return r.status ?? 1;
}

async function main() {
  const args = process.argv.slice(2);
  const unknown = args.filter((a) => a.startsWith('-') && a !== '--no-build');
  if (unknown.length)
    throw new Error(
      `unknown option ${unknown[0]}; usage: test-windows.js [--no-build] [test files...]`,
    );
  const files = testFiles(args.filter((a) => !a.startsWith('-')));
  if (!files.length) throw new Error('no test files found');
  const windows = process.platform === 'win32';
  if (!args.includes('--no-build')) npmRun(windows ? 'build' : 'build:windows');
  process.exitCode = windows ? onWindows(files) : await onLinux(files);
  if (!windows && !args.some((a) => !a.startsWith('-'))) {
    const code = hostDrivenWineTests();
    if (code !== 0) process.exitCode = code;
  }
}

function hostDrivenWineTests() {
  const dir = path.join(ROOT, 'test', 'wine');
  const files = fs
    .readdirSync(dir)
    .filter((f) => f.endsWith('.test.js'))
    .sort()
    .map((f) => path.join(dir, f));
  const r = spawnSync(process.execPath, ['--test', ...files], {
    cwd: ROOT,
    env: sanitizedEnv(),
    stdio: 'inherit',
  });
  return r.status ?? 1;
}

main().catch((err) => {
  console.error(err.message);
  process.exitCode = 1;
});
