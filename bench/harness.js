'use strict';

// What the benchmark scripts share: contenders timed in interleaved rounds of one run, medians,
// ratios and resident memory.

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

// A copy of `code` with call sites of its own. V8 keeps one record of call targets for all the
// closures made from one function literal, so contenders timed through one shared loop turn its
// call megamorphic, and a native function called from such a site takes V8's generic API-call
// path, slower than what a caller's own call site gets; each contender gets its own copy instead.
// `code` may refer to nothing outside itself but globals. The copies' texts differ, so that V8's
// compilation cache cannot hand back one function for them all.
let copies = 0;
function ownCopy(code) {
  copies += 1;
  return new Function(`return ${code} // copy ${copies}`)();
}

// Times `calls` synchronous calls of each contender per round, the contenders' order rotating
// from round to round so that none always runs first or warm. Returns nanoseconds per call, the
// median over the rounds, by contender name.
function timeInterleaved(contenders, { rounds = 31, calls = 20000, warmupRounds = 3 } = {}) {
  const names = Object.keys(contenders);
  const samples = Object.fromEntries(names.map((name) => [name, []]));
  for (let round = 0; round < warmupRounds + rounds; ++round) {
    for (let i = 0; i < names.length; ++i) {
      const name = names[(round + i) % names.length];
      const run = contenders[name];
      const start = process.hrtime.bigint();
      run(calls);
      const elapsed = Number(process.hrtime.bigint() - start);
      if (round >= warmupRounds) samples[name].push(elapsed / calls);
    }
  }
  return Object.fromEntries(names.map((name) => [name, median(samples[name])]));
}

const rssMiB = () => process.memoryUsage.rss() / (1024 * 1024);

// Resident memory before and after `count` calls of `call`, with garbage collected before each
// reading when node runs with --expose-gc.
function rssAcross(count, call) {
  const collect = () => {
    if (global.gc) global.gc();
  };
  collect();
  const before = rssMiB();
  for (let i = 0; i < count; ++i) call(i);
  collect();
  return { before, after: rssMiB() };
}

const ns = (value) => `${value.toFixed(0)} ns`;
const ratio = (value) => `${value.toFixed(2)}x`;

// Prints rows of cells as an aligned table.
function printTable(header, rows) {
  const all = [header, ...rows];
  const widths = header.map((_, column) =>
    Math.max(...all.map((row) => String(row[column]).length)),
  );
  for (const row of all)
    console.log(row.map((cell, column) => String(cell).padEnd(widths[column])).join('  '));
}

module.exports = { median, ownCopy, timeInterleaved, rssAcross, ns, ratio, printTable };
