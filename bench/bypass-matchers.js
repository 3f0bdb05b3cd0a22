'use strict';

// The bypass matchers in JavaScript (lib/) against their C++ contender reached through Node-API
// (bench/bypass_matchers_native.cc), on typical lists: calls per second, medians of interleaved
// rounds, and the ratio; then the JavaScript heap each call leaves behind, which should be none
// once a list is parsed. Run: node bench/bypass-matchers.js [rounds] [calls per round]
// The contender is built into build-bench/ on first use (cmake, PROXY_RESOLVER_BENCH=ON).
const fs = require('node:fs');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const v8 = require('node:v8');
const vm = require('node:vm');
const { matchesBypassList } = require('../lib/bypass-list');
const { matchesNoProxy } = require('../lib/no-proxy');
const { median, ownCopy } = require('./harness');

const ROOT = path.join(__dirname, '..');
const BUILD = path.join(ROOT, 'build-bench');
const NATIVE = path.join(BUILD, 'bench', 'BypassMatchersBench.node');
const rounds = Number(process.argv[2] || 15);
const callsPerRound = Number(process.argv[3] || 200000);

function loadNative() {
  if (!fs.existsSync(NATIVE)) {
    const run = (args) => spawnSync('cmake', args, { cwd: ROOT, stdio: 'ignore' }).status === 0;
    const built =
      run(['-S', '.', '-B', BUILD, '-DPROXY_RESOLVER_BENCH=ON']) &&
      run(['--build', BUILD, '--target', 'bypass_matchers_native', '-j8']);
    if (!built) return null;
  }
  return require(NATIVE);
}

// What a user's settings look like: a handful of entries, most URLs missing every one of them.
const URLS = [
  'https://www.example.com/index.html',
  'https://intranet.corp.example:8443/app',
  'http://10.20.30.40/status',
  'http://build/',
  'https://api.github.com/repos',
  'http://localhost:3000/',
  'http://[2001:db8::1]:8080/',
  'https://login.corp.example/',
];
const CASES = [
  [
    'matchesBypassList',
    '<local>;*.corp.example;10.*;192.168.*;intranet;*.internal;https://secure.example:8443',
  ],
  ['matchesNoProxy', 'localhost,127.0.0.1,.corp.example,10.0.0.0/8,intranet,::1,internal'],
];

function timeRound(matches, list, urls, calls) {
  let hits = 0;
  const start = process.hrtime.bigint();
  for (let i = 0; i < calls; i += 1) if (matches(list, urls[i % urls.length])) hits += 1;
  const seconds = Number(process.hrtime.bigint() - start) / 1e9;
  if (hits === 0) throw new Error('no call matched: the bench lists have gone wrong');
  return seconds;
}

// The fewest heap bytes a call leaves, over a few batches too small to start a collection. The
// first batch is not counted: its figure stays high while the code is still being optimised.
function heapBytesPerCall(matches, list, urls) {
  v8.setFlagsFromString('--expose-gc');
  const gc = vm.runInNewContext('gc');
  const calls = 20000;
  let fewest = Infinity;
  for (let batch = 0; batch < 6; batch += 1) {
    gc();
    const before = process.memoryUsage().heapUsed;
    for (let i = 0; i < calls; i += 1) matches(list, urls[i % urls.length]);
    if (batch > 0) fewest = Math.min(fewest, (process.memoryUsage().heapUsed - before) / calls);
  }
  return fewest;
}

const perSecond = (seconds) => `${(callsPerRound / seconds / 1e6).toFixed(2)} M calls/s`;

const native = loadNative();
if (!native) console.log('C++ contender not built (cmake failed): JavaScript figures only');
const js = { matchesBypassList, matchesNoProxy };

for (const [name, list] of CASES) {
  for (const url of URLS) {
    if (native && native[name](list, url) !== js[name](list, url))
      throw new Error(`${name} disagrees on ${url}`);
  }
  const contenders = native
    ? [
        ['JavaScript', js[name]],
        ['C++', native[name]],
      ]
    : [['JavaScript', js[name]]];
  const times = new Map(contenders.map(([label]) => [label, []]));
  const timers = new Map(contenders.map(([label]) => [label, ownCopy(timeRound)]));
  for (let round = 0; round < rounds; round += 1) {
    // Alternate which goes first, so neither always runs in the other's wake.
    const order = round % 2 ? [...contenders].reverse() : contenders;
    for (const [label, matches] of order) {
      times.get(label).push(timers.get(label)(matches, list, URLS, callsPerRound));
    }
  }
  const medians = [...times].map(([label, values]) => [label, median(values)]);
  const line = medians.map(([label, seconds]) => `${label} ${perSecond(seconds)}`).join(', ');
  const ratio =
    medians.length === 2
      ? `; C++ takes ${(medians[1][1] / medians[0][1]).toFixed(2)}× the JavaScript time`
      : '';
  console.log(`${name}: ${line}${ratio} (median of ${rounds} rounds of ${callsPerRound} calls)`);
}
// URLs in the common form are read in place; the IPv6 one goes through new URL.
const inPlace = URLS.filter((url) => !url.includes('['));
for (const [name, list] of CASES) {
  const bytes = (urls) => heapBytesPerCall(js[name], list, urls).toFixed(1);
  console.log(
    `${name}: heap bytes per call ${bytes(inPlace)} for URLs read in place, ` +
      `${bytes(URLS)} with the IPv6 one`,
  );
}
