'use strict';

// npm run bench [-- name...]: builds the libraries and benchmarks in build-bench (Release, with
// PROXY_RESOLVER_BENCH=ON) and runs every benchmark below, or those named. Each benchmark is a
// script or program of its own that prints its medians and ratios; add a row to add one.

const { spawnSync } = require('node:child_process');
const os = require('node:os');
const path = require('node:path');

const root = path.join(__dirname, '..');
const buildDir = path.join(root, 'build-bench');

const libraries = {
  PROXY_RESOLVER_ADDON: path.join(
    buildDir,
    'native-src',
    'Shared',
    'src',
    'ProxyResolverLinux.node',
  ),
  NAPI_FLOOR_ADDON: path.join(buildDir, 'bench', 'napi_floor.node'),
  PROXY_RESOLVER_FAKE_ADDON: path.join(buildDir, 'test-addon', 'ProxyResolverFake.node'),
  REQUEST_FLOOR_ADDON: path.join(buildDir, 'bench', 'request_floor.node'),
  CERTIFICATES_FLOOR_ADDON: path.join(buildDir, 'bench', 'certificates_floor.node'),
};

const BENCHMARKS = [
  {
    name: 'rule-lists',
    command: [process.execPath, '--expose-gc', path.join(__dirname, 'rule-lists.js')],
  },
  {
    name: 'rule-lists-cpp',
    command: [
      path.join(buildDir, 'bench', 'rule_lists_benchmark'),
      '--benchmark_filter=BM_ChooseServer/|BM_ServerChoiceInPlace',
      '--benchmark_repetitions=9',
      '--benchmark_report_aggregates_only=true',
    ],
  },
  {
    name: 'bypass-matchers',
    command: [process.execPath, path.join(__dirname, 'bypass-matchers.js')],
  },
  {
    name: 'requests',
    command: [process.execPath, '--expose-gc', path.join(__dirname, 'requests.js')],
  },
  {
    name: 'negotiate',
    command: [process.execPath, '--expose-gc', path.join(__dirname, 'negotiate.js')],
  },
  {
    name: 'wpad-miss',
    command: [process.execPath, path.join(__dirname, 'wpad-miss.js')],
  },
  {
    name: 'agent',
    command: [process.execPath, path.join(__dirname, 'agent.js')],
  },
  {
    name: 'pac-scripts',
    command: [process.execPath, '--expose-gc', path.join(__dirname, 'pac-scripts.js')],
  },
  {
    name: 'system-root-ca',
    command: [process.execPath, path.join(__dirname, 'system-root-ca.js')],
  },
];

function run(command, env = process.env) {
  const result = spawnSync(command[0], command.slice(1), { stdio: 'inherit', cwd: root, env });
  if (result.error) throw result.error;
  if (result.status !== 0) {
    console.error(`${command.join(' ')} failed (${result.signal || result.status})`);
    process.exit(1);
  }
}

function main(names) {
  const unknown = names.filter((name) => !BENCHMARKS.some((benchmark) => benchmark.name === name));
  if (unknown.length) {
    console.error(
      `unknown benchmark ${unknown.join(', ')}; known: ${BENCHMARKS.map((b) => b.name).join(', ')}`,
    );
    process.exit(2);
  }
  const jobs = String(Math.max(1, Math.min(8, os.cpus().length)));
  run([
    'cmake',
    '-S',
    root,
    '-B',
    buildDir,
    '-DCMAKE_BUILD_TYPE=Release',
    '-DPROXY_RESOLVER_BENCH=ON',
    // The request benchmarks measure the module over the fake platform.
    '-DPROXY_RESOLVER_TESTS=ON',
  ]);
  run(['cmake', '--build', buildDir, '--parallel', jobs]);
  for (const benchmark of BENCHMARKS) {
    if (names.length && !names.includes(benchmark.name)) continue;
    console.log(`\n=== ${benchmark.name}`);
    run(benchmark.command, { ...process.env, ...libraries });
  }
}

main(process.argv.slice(2));
