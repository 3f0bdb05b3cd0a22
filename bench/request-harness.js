'use strict';

// What the request benchmarks share: the libraries they load, and contenders that each start
// one background request timed in interleaved rounds of one run, sequentially (each request
// started from the previous one's callback) and with many in flight together, in several
// processes.

const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { median, ownCopy } = require('./harness');

const root = path.join(__dirname, '..');

// The first of the candidate files that exists: the environment's choice, else the benchmark
// build, else the test build.
function load(variable, candidates) {
  const files = process.env[variable] ? [process.env[variable]] : candidates;
  const found = files.map((file) => path.resolve(root, file)).find((file) => fs.existsSync(file));
  if (!found) {
    throw new Error(
      `${variable}: none of ${files.join(', ')} exists; run npm run bench, or build ` +
        'build-bench with -DPROXY_RESOLVER_BENCH=ON -DPROXY_RESOLVER_TESTS=ON',
    );
  }
  return require(found);
}

const loadFake = () =>
  load('PROXY_RESOLVER_FAKE_ADDON', [
    'build-bench/test-addon/ProxyResolverFake.node',
    'build/test-addon/ProxyResolverFake.node',
  ]);
const loadFloor = () => load('REQUEST_FLOOR_ADDON', ['build-bench/bench/request_floor.node']);

// `count` requests one after another; resolves when the last has called back.
const sequential = (start, count) =>
  new Promise((resolve) => {
    let left = count;
    const next = () => {
      if (left-- === 0) resolve();
      else start(next);
    };
    next();
  });

// `count` requests started together; resolves when all have called back.
const together = (start, count) =>
  new Promise((resolve) => {
    let left = count;
    const done = () => {
      if (--left === 0) resolve();
    };
    for (let i = 0; i < count; ++i) start(done);
  });

// Nanoseconds per request, the median over the rounds, by mode and contender. `contenders` maps
// names to functions that start one request with the given callback. The order rotates from
// round to round so that none always runs first; each contender starts its requests from a copy
// of the driver of its own, as a caller's code would.
async function timeRequests(
  contenders,
  { rounds = 15, warmupRounds = 2, sequentialCalls = 5000, inFlight = 20000 } = {},
) {
  const names = Object.keys(contenders);
  const modes = {
    sequential: [sequential, sequentialCalls],
    [`${inFlight} in flight`]: [together, inFlight],
  };
  const result = {};
  for (const [mode, [driver, count]] of Object.entries(modes)) {
    const drives = Object.fromEntries(names.map((name) => [name, ownCopy(driver)]));
    const samples = Object.fromEntries(names.map((name) => [name, []]));
    for (let round = 0; round < warmupRounds + rounds; ++round) {
      for (let i = 0; i < names.length; ++i) {
        const name = names[(round + i) % names.length];
        const started = process.hrtime.bigint();
        await drives[name](contenders[name], count);
        const elapsed = Number(process.hrtime.bigint() - started);
        if (round >= warmupRounds) samples[name].push(elapsed / count);
      }
    }
    result[mode] = Object.fromEntries(names.map((name) => [name, median(samples[name])]));
  }
  return result;
}

// The machines the timing runs on: the whole of this one, and two of its cores with libuv's pool
// cut to match, as a small machine would have them.
const MACHINES = [
  { name: 'full machine', command: [], env: {} },
  {
    name: 'two cores (taskset -c 0,1, UV_THREADPOOL_SIZE=2)',
    command: ['taskset', '-c', '0,1'],
    env: { UV_THREADPOOL_SIZE: '2' },
  },
];

// Where the pool threads land differs from process to process and moves a sequential round trip
// by a tenth or more, so the timing runs in `processes` fresh node processes for each machine
// (REQUEST_BENCH_PROCESSES overrides the count), the machines taking turns so that a change in
// the host's load reaches both. In such a process `measure` runs and its timings go to the
// parent, and this resolves to null; in the parent it resolves to each machine's name and every
// one of its processes' timings.
const CHILD_MARK = 'request-bench-timings ';
async function timeAcrossProcesses(
  measure,
  processes = Number(process.env.REQUEST_BENCH_PROCESSES || 5),
) {
  if (process.env.REQUEST_BENCH_CHILD) {
    process.stdout.write(`${CHILD_MARK}${JSON.stringify(await measure())}\n`);
    return null;
  }
  const machines = MACHINES.map((machine) => ({ ...machine, runs: [] }));
  for (let i = 0; i < processes; ++i) {
    for (const machine of machines) {
      const command = [
        ...machine.command,
        process.execPath,
        ...process.execArgv,
        require.main.filename,
      ];
      const child = spawnSync(command[0], command.slice(1), {
        env: { ...process.env, ...machine.env, REQUEST_BENCH_CHILD: '1' },
        encoding: 'utf8',
        stdio: ['ignore', 'pipe', 'inherit'],
      });
      const line = child.stdout?.split('\n').find((text) => text.startsWith(CHILD_MARK));
      if (child.status !== 0 || !line) {
        const reason = child.error?.message || child.signal || child.status;
        throw new Error(`${machine.name}: benchmark process ${i + 1} failed (${reason})`);
      }
      machine.runs.push(JSON.parse(line.slice(CHILD_MARK.length)));
    }
  }
  return machines.map(({ name, runs }) => ({ name, runs }));
}

const rssMiB = () => process.memoryUsage.rss() / (1024 * 1024);

// Resident memory before and after `total` requests of each kind made in batches of `batch` in
// flight, by name, with garbage collected before each reading when node runs with --expose-gc.
// `starts` maps names to functions that start one request with the given callback.
async function rssAcrossRequests(starts, { total = 100000, batch = 20000 } = {}) {
  const collect = () => global.gc?.();
  const requests = async (start, count) => {
    for (let made = 0; made < count; made += batch) {
      await together(start, batch);
    }
  };
  // Warm-up of every kind first: pool threads, caches, and the heap's and the allocator's
  // high-water marks for a batch in flight, which a fresh process reaches after some 300,000.
  for (const start of Object.values(starts)) await requests(start, 300000);
  const result = {};
  for (const [name, start] of Object.entries(starts)) {
    collect();
    const before = rssMiB();
    await requests(start, total);
    collect();
    result[name] = { before, after: rssMiB() };
  }
  return result;
}

// Prints, per machine and mode, each contender's time and its ratio against each reference: the
// median over the processes of each process's median, and the ratios' range, each ratio taken
// within one process.
function printRequestTables(machines, references) {
  for (const { name, runs } of machines) {
    console.log(`\n--- ${name}`);
    printRequestTable(runs, references);
  }
}

function printRequestTable(runs, references) {
  const times = (value) => `${value.toFixed(2)}x`;
  const range = (values) =>
    `${times(median(values))} (${times(Math.min(...values))}–${times(Math.max(...values))})`;
  for (const mode of Object.keys(runs[0])) {
    console.log(`\n${mode}, ${runs.length} processes: median, and the ratios' range`);
    const header = ['request', 'median', ...references.map((name) => `vs ${name}`)];
    const rows = Object.keys(runs[0][mode]).map((name) => [
      name,
      `${(median(runs.map((run) => run[mode][name])) / 1000).toFixed(2)} µs`,
      ...references.map((reference) =>
        range(runs.map((run) => run[mode][name] / run[mode][reference])),
      ),
    ]);
    const all = [header, ...rows];
    const widths = header.map((_, column) =>
      Math.max(...all.map((row) => String(row[column]).length)),
    );
    for (const row of all)
      console.log(row.map((cell, column) => String(cell).padEnd(widths[column])).join('  '));
  }
}

module.exports = {
  loadFake,
  loadFloor,
  timeRequests,
  timeAcrossProcesses,
  rssAcrossRequests,
  printRequestTables,
};
