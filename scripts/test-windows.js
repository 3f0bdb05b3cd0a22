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
const { TOTALS, notStarted, combinedTotals } = require('./wine-test-output');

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

const START_RETRIES = 3;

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
    const runFiles = (list) =>
      runNodeInWine({
        prefix: wine,
        nodeExe,
        args: ['--test', '--test-concurrency=1', '--test-reporter=tap', ...list.map(toWindowsPath)],
      });
    let run = await runFiles(files);
    const runs = [run];
    const reran = [];
    // The runner's own start of a file's process now and then fails under Wine (spawn UNKNOWN:
    // the process is never created). Such files run again, a bounded number of times; a file
    // that started and failed is never run again.
    for (let again = 1; again <= START_RETRIES && !run.signal; again += 1) {
      const unstarted = notStarted(run.output, files);
      if (unstarted.length === 0) break;
      process.stderr.write(`wine: ${unstarted.length} file(s) did not start; running them again\n`);
      reran.push(unstarted.length);
      run = await runFiles(unstarted);
      runs.push(run);
    }
    const totals = combinedTotals(
      runs.map(({ output }) => output),
      reran,
    );
    for (const { output } of runs) process.stdout.write(output.replace(TOTALS, ''));
    for (const [name, count] of Object.entries(totals))
      process.stdout.write(`# ${name} ${count}\n`);
    process.stderr.write(
      `wine: prefix boot ${seconds(start, booted)} s, test run ${seconds(booted)} s\n`,
    );
    // A run's own failure status stands unless the files that made it are the ones run again;
    // a run that ended without its totals (node.exe itself failed) is a failure.
    const broken = runs.some(
      ({ code, signal, output }, index) =>
        signal || (code !== 0 && reran[index] === undefined) || !/^# tests \d+$/m.test(output),
    );
    return broken || totals.fail + totals.cancelled > 0 ? 1 : 0;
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
