'use strict';

// What the request benchmarks share: the libraries they load, and contenders that each start
// one background request timed in interleaved rounds of one run, sequentially (each request
// started from the previous one's callback) and with many in flight together.

const fs = require('node:fs');
const path = require('node:path');

const root = path.join(__dirname, '..');

// The first of the candidate files that exists: the environment's choice, else the benchmark
// build, else the test build.
function load(variable, candidates) {
  const files = process.env[variable] ? [process.env[variable]] : candidates;
  const found = files.map((file) => path.resolve(root, file)).find((file) => fs.existsSync(file));
  if (!found) {
    throw new Error(`${variable}: none of ${files.join(', ')} exists; run npm run bench, or build ` +
      'build-bench with -DPROXY_RESOLVER_BENCH=ON -DPROXY_RESOLVER_TESTS=ON');
  }
  return require(found);
}

const loadFake = () => load('PROXY_RESOLVER_FAKE_ADDON',
  ['build-bench/test-addon/ProxyResolverFake.node', 'build/test-addon/ProxyResolverFake.node']);
const loadFloor = () => load('REQUEST_FLOOR_ADDON', ['build-bench/bench/request_floor.node']);

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

// `count` requests one after another; resolves when the last has called back.
const sequential = (start, count) => new Promise((resolve) => {
  let left = count;
  const next = () => {
    if (left-- === 0) resolve();
    else start(next);
  };
  next();
});

// `count` requests started together; resolves when all have called back.
const together = (start, count) => new Promise((resolve) => {
  let left = count;
  const done = () => {
    if (--left === 0) resolve();
  };
  for (let i = 0; i < count; ++i) start(done);
});

// Nanoseconds per request, the median over the rounds, by mode and contender. `contenders` maps
// names to functions that start one request with the given callback; `between` runs after each
// contender's turn, untimed (the fake's call log is drained there). The order rotates from
// round to round so that none always runs first.
async function timeRequests(contenders, { rounds = 15, warmupRounds = 2, sequentialCalls = 5000,
  inFlight = 20000, between = () => {} } = {}) {
  const names = Object.keys(contenders);
  const modes = { sequential: [sequential, sequentialCalls], [`${inFlight} in flight`]: [together, inFlight] };
  const result = {};
  for (const [mode, [drive, count]] of Object.entries(modes)) {
    const samples = Object.fromEntries(names.map((name) => [name, []]));
    for (let round = 0; round < warmupRounds + rounds; ++round) {
      for (let i = 0; i < names.length; ++i) {
        const name = names[(round + i) % names.length];
        const started = process.hrtime.bigint();
        await drive(contenders[name], count);
        const elapsed = Number(process.hrtime.bigint() - started);
        between(name);
        if (round >= warmupRounds) samples[name].push(elapsed / count);
      }
    }
    result[mode] = Object.fromEntries(names.map((name) => [name, median(samples[name])]));
  }
  return result;
}

const rssMiB = () => process.memoryUsage.rss() / (1024 * 1024);

// Resident memory before and after `total` requests made in batches of `batch` in flight, with
// garbage collected before each reading when node runs with --expose-gc.
async function rssAcrossRequests(start, { total = 100000, batch = 20000, between = () => {} } = {}) {
  const collect = () => global.gc?.();
  // Warm-up: pool threads, caches, and the allocator's high-water mark for a batch in flight.
  for (let i = 0; i < 5; ++i) {
    await together(start, batch);
    between();
  }
  collect();
  const before = rssMiB();
  for (let made = 0; made < total; made += batch) {
    await together(start, batch);
    between();
  }
  collect();
  return { before, after: rssMiB() };
}

// Prints, per mode, each contender's median and its ratio against each reference.
function printRequestTable(timings, references) {
  for (const [mode, medians] of Object.entries(timings)) {
    console.log(`\n${mode}`);
    const header = ['request', 'median', ...references.map((name) => `vs ${name}`)];
    const rows = Object.entries(medians).map(([name, value]) => [name, `${(value / 1000).toFixed(2)} µs`,
      ...references.map((reference) => `${(value / medians[reference]).toFixed(2)}x`)]);
    const all = [header, ...rows];
    const widths = header.map((_, column) => Math.max(...all.map((row) => String(row[column]).length)));
    for (const row of all) console.log(row.map((cell, column) => String(cell).padEnd(widths[column])).join('  '));
  }
}

module.exports = { loadFake, loadFloor, timeRequests, rssAcrossRequests, printRequestTable };
