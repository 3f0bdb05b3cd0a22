'use strict';

// SystemRootCA timed as JavaScript sees it, for any library: the host build by default, or the
// file PROXY_RESOLVER_ADDON names (the Windows library when run by node.exe under Wine).
//   node bench/system-root-ca.js [runs] [store names...]
const addon = require('../test/helpers/addon');
const runs = Number(process.argv[2]) || 10;
const names = process.argv.slice(3);
const args = names.length ? [names] : [];

// The first walk of a new Wine prefix creates the stores it opens; keep it out of the figures.
addon.SystemRootCA(...args);
const times = [];
let count = 0;
for (let i = 0; i < runs; i++) {
  const start = process.hrtime.bigint();
  count = addon.SystemRootCA(...args).length;
  times.push(Number(process.hrtime.bigint() - start) / 1e6);
}
times.sort((a, b) => a - b);
const median = times[Math.floor(times.length / 2)];
console.log(`SystemRootCA(${names.length ? JSON.stringify(names) : ''}): ${count} texts, ` +
  `median ${median.toFixed(1)} ms, min ${times[0].toFixed(1)} ms, max ${times[times.length - 1].toFixed(1)} ms ` +
  `over ${runs} runs (${(median * 1000 / Math.max(count, 1)).toFixed(0)} us per text)`);
