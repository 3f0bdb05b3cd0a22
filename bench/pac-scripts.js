'use strict';

// The proxy script engine (platform/portable/pac, reached through bench/pac_engine_native.cc)
// against the npm PAC evaluator pac-resolver (QuickJS in WebAssembly), on one realistic script
// and a set of URLs, their answers checked equal first: time per call, time from a new script to
// its first answer, resident memory per loaded script, and a script that loops for ever.
// Names resolve from one table for both (no resolver is asked). Linux only.
// Run: node --expose-gc bench/pac-scripts.js [rounds]
// (`--memory ours|theirs held` is the child that measures resident memory in a fresh process.)
const fs = require('node:fs');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { monitorEventLoopDelay } = require('node:perf_hooks');
const { Worker } = require('node:worker_threads');
const { median, ownCopy, printTable } = require('./harness');

const ROOT = path.join(__dirname, '..');
const BUILD = path.join(ROOT, 'build-bench');
const NATIVE = path.join(BUILD, 'bench', 'PacEngineBench.node');
const rounds = Number(process.argv[2]) || 15;

const SCRIPT = `
function FindProxyForURL(url, host) {
  host = host.toLowerCase();
  var lower = url.toLowerCase();
  // Plain names and the machine itself go direct.
  if (isPlainHostName(host) || host === 'localhost' || shExpMatch(host, '127.*')) {
    return 'DIRECT';
  }
  // Address literals: the private ranges go direct, the rest through the proxy.
  if (/^\\d+\\.\\d+\\.\\d+\\.\\d+$/.test(host)) {
    if (isInNet(host, '10.0.0.0', '255.0.0.0') ||
        isInNet(host, '172.16.0.0', '255.240.0.0') ||
        isInNet(host, '192.168.0.0', '255.255.0.0')) {
      return 'DIRECT';
    }
    return 'PROXY proxy.corp.example:8080; DIRECT';
  }
  // The company's own domains.
  var internal = ['.corp.example', '.lab.corp.example', '.intranet.example', '.internal'];
  for (var i = 0; i < internal.length; i++) {
    if (dnsDomainIs(host, internal[i])) return 'DIRECT';
  }
  if (localHostOrDomainIs(host, 'wiki.corp.example')) return 'DIRECT';
  // Partners through their gateway.
  if (shExpMatch(host, '*.partner-a.example') || shExpMatch(host, 'partner-b.*.example')) {
    return 'PROXY partner-gw.corp.example:3128';
  }
  // Video and updates over SOCKS.
  if (shExpMatch(url, '*://*.video.example/*') || shExpMatch(url, '*://updates.*')) {
    return 'SOCKS socks.corp.example:1080; PROXY proxy.corp.example:8080';
  }
  if (lower.substring(0, 4) === 'ftp:') return 'PROXY ftp-proxy.corp.example:2121';
  // Names that resolve into the internal network go direct.
  var address = dnsResolve(host);
  if (address && isInNet(address, '10.0.0.0', '255.0.0.0')) return 'DIRECT';
  if (dnsDomainLevels(host) > 3) {
    return 'PROXY proxy2.corp.example:8080; PROXY proxy.corp.example:8080; DIRECT';
  }
  // Every day of the week (pac-resolver's dateRange answers false whatever it is given).
  if (weekdayRange('SUN', 'SAT')) {
    return 'PROXY proxy.corp.example:8080; PROXY proxy2.corp.example:8080; DIRECT';
  }
  return 'DIRECT';
}
`;
const LOOPING_SCRIPT = 'function FindProxyForURL(url, host) { while (true) {} }';

const NAMES = {
  'www.example.com': '93.184.216.34',
  'build.dev.example': '10.20.30.40',
  'cdn.a.b.c.example': '151.101.1.1',
};
const URLS = [
  'http://intranet/',
  'https://www.example.com/index.html',
  'https://wiki.corp.example/page',
  'http://10.1.2.3/status',
  'http://8.8.8.8/',
  'https://shop.partner-a.example/cart',
  'https://live.video.example/stream',
  'ftp://files.example.org/pub/',
  'https://build.dev.example/job/1',
  'https://cdn.a.b.c.example/lib.js',
  'https://unknown.example.net/',
  'http://192.168.1.1/admin',
].map((url) => [url, new URL(url).hostname]);

function loadNative() {
  if (!fs.existsSync(NATIVE)) {
    const run = (args) => spawnSync('cmake', args, { cwd: ROOT, stdio: 'inherit' }).status === 0;
    const built =
      run(['-S', '.', '-B', BUILD, '-DCMAKE_BUILD_TYPE=Release', '-DPROXY_RESOLVER_BENCH=ON']) &&
      run(['--build', BUILD, '--target', 'pac_engine_native', '-j8']);
    if (!built) throw new Error('could not build the engine add-on');
  }
  return require(NATIVE);
}

const elapsedMs = (start) => Number(process.hrtime.bigint() - start) / 1e6;

// pac-resolver looks names up itself: the same table, in the asynchronous form it awaits.
const theirSandbox = {
  dnsResolve: async (host) => NAMES[host] || null,
  isResolvable: async (host) => host in NAMES,
};

// In a fresh process, resident memory (MiB) from before the engine is loaded to its first
// script's first answer (for pac-resolver, the WebAssembly module with it), or with `held`
// above 0, what `held` further scripts add once each has answered, all kept.
const SCRIPTS_HELD = 1000;

async function measureInThisProcess(which, held) {
  const collect = () => global.gc?.();
  let load;
  collect();
  let before = process.memoryUsage.rss();
  if (which === 'ours') {
    const engine = loadNative();
    load = async () => {
      const script = engine.load(SCRIPT, NAMES);
      engine.findProxy(script, ...URLS[1]);
      return script;
    };
  } else {
    const { getQuickJS } = require('@tootallnate/quickjs-emscripten');
    const { createPacResolver } = require('pac-resolver');
    const qjs = await getQuickJS();
    load = async () => {
      const resolver = createPacResolver(qjs, SCRIPT, { sandbox: theirSandbox });
      await resolver(...URLS[1]);
      return resolver;
    };
  }
  const kept = [await load()];
  if (held > 0) {
    collect();
    before = process.memoryUsage.rss();
    for (let i = 0; i < held; i++) kept.push(await load());
  }
  collect();
  process.stdout.write(String((process.memoryUsage.rss() - before) / (1024 * 1024)));
  return kept.length;
}

function memoryChild(which, held) {
  const child = spawnSync(
    process.execPath,
    ['--expose-gc', __filename, '--memory', which, String(held)],
    { encoding: 'utf8' },
  );
  if (child.status !== 0) throw new Error(`the ${which} child failed: ${child.stderr}`);
  return Number(child.stdout);
}

async function main() {
  const coldOurs = process.hrtime.bigint();
  const engine = loadNative();
  const first = engine.load(SCRIPT, NAMES);
  engine.findProxy(first, ...URLS[0]);
  const oursColdMs = elapsedMs(coldOurs);

  const coldTheirs = process.hrtime.bigint();
  const { getQuickJS } = require('@tootallnate/quickjs-emscripten');
  const { createPacResolver } = require('pac-resolver');
  const qjs = await getQuickJS();
  const theirs = createPacResolver(qjs, SCRIPT, { sandbox: theirSandbox });
  await theirs(...URLS[0]);
  const theirsColdMs = elapsedMs(coldTheirs);

  // The same answers first.
  for (const [url, host] of URLS) {
    const ours = engine.findProxy(first, url, host);
    const answer = await theirs(url, host);
    if (ours !== answer) throw new Error(`${url}: ours ${ours}, pac-resolver's ${answer}`);
  }
  console.log(`${URLS.length} URLs, the same answers from both`);

  // Time per call, interleaved rounds.
  const callsPerRound = 2000;
  const oursSync = ownCopy(`(engine, script, urls, calls) => {
    for (let i = 0; i < calls; i++) engine.findProxy(script, ...urls[i % urls.length]);
  }`);
  const oursAsync = ownCopy(`async (engine, script, urls, calls) => {
    for (let i = 0; i < calls; i++) {
      await new Promise((resolve) =>
        engine.findProxyAsync(script, ...urls[i % urls.length], resolve));
    }
  }`);
  const theirsCalls = ownCopy(`async (resolver, urls, calls) => {
    for (let i = 0; i < calls; i++) await resolver(...urls[i % urls.length]);
  }`);
  const perCall = { ours: [], oursPool: [], theirs: [] };
  // pac-resolver gets a resolver of its own each round, made before the round is timed: its
  // QuickJS binding numbers the host functions an evaluation awaits in 16 bits, and past 32,767
  // of them in one resolver its promises never settle.
  const runs = {
    ours: () => () => oursSync(engine, first, URLS, callsPerRound),
    oursPool: () => () => oursAsync(engine, first, URLS, callsPerRound),
    theirs: () => {
      const resolver = createPacResolver(qjs, SCRIPT, { sandbox: theirSandbox });
      return () => theirsCalls(resolver, URLS, callsPerRound);
    },
  };
  const names = Object.keys(runs);
  for (let round = 0; round < rounds + 2; round++) {
    for (let i = 0; i < names.length; i++) {
      const name = names[(round + i) % names.length];
      const timed = runs[name]();
      const start = process.hrtime.bigint();
      await timed();
      if (round >= 2) perCall[name].push((elapsedMs(start) * 1e3) / callsPerRound);
    }
  }

  // From a new script to its first answer, interleaved.
  const firstAnswer = { ours: [], theirs: [] };
  for (let round = 0; round < rounds; round++) {
    const order = round % 2 ? ['theirs', 'ours'] : ['ours', 'theirs'];
    for (const name of order) {
      const start = process.hrtime.bigint();
      if (name === 'ours') {
        engine.findProxy(engine.load(SCRIPT, NAMES), ...URLS[1]);
      } else {
        await createPacResolver(qjs, SCRIPT, { sandbox: theirSandbox })(...URLS[1]);
      }
      firstAnswer[name].push(elapsedMs(start));
    }
  }

  const measure = (which, held) => median([1, 2, 3].map(() => memoryChild(which, held)));
  const oursFirstMiB = measure('ours', 0);
  const theirsFirstMiB = measure('theirs', 0);
  const oursPerScriptKiB = (measure('ours', SCRIPTS_HELD) * 1024) / SCRIPTS_HELD;
  const theirsPerScriptKiB = (measure('theirs', SCRIPTS_HELD) * 1024) / SCRIPTS_HELD;

  // A script that loops: ours on the pool, the event loop watched meanwhile.
  const looping = engine.load(LOOPING_SCRIPT, {});
  const delay = monitorEventLoopDelay({ resolution: 1 });
  delay.enable();
  const loopStart = process.hrtime.bigint();
  const [outcome] = await new Promise((resolve) =>
    engine.findProxyAsync(looping, ...URLS[1], (...result) => resolve(result)),
  );
  const oursLoopMs = elapsedMs(loopStart);
  delay.disable();
  const theirsLoop = await loopInWorker(3000);

  const us = (values) => `${median(values).toFixed(1)} µs`;
  const ms = (values) => `${median(values).toFixed(2)} ms`;
  const ratio = (a, b) => `${(median(a) / median(b)).toFixed(2)}x`;
  printTable(
    ['what', 'ours', 'pac-resolver', 'ratio (ours / theirs)'],
    [
      [
        'time per call, on the calling thread',
        us(perCall.ours),
        us(perCall.theirs),
        ratio(perCall.ours, perCall.theirs),
      ],
      [
        'time per call, on the pool and back',
        us(perCall.oursPool),
        us(perCall.theirs),
        ratio(perCall.oursPool, perCall.theirs),
      ],
      [
        'new script to first answer',
        ms(firstAnswer.ours),
        ms(firstAnswer.theirs),
        ratio(firstAnswer.ours, firstAnswer.theirs),
      ],
      [
        'the same, first in the process (once)',
        `${oursColdMs.toFixed(2)} ms`,
        `${theirsColdMs.toFixed(2)} ms`,
        `${(oursColdMs / theirsColdMs).toFixed(3)}x`,
      ],
      [
        `resident memory per further script (${SCRIPTS_HELD} held)`,
        `${oursPerScriptKiB.toFixed(0)} KiB`,
        `${theirsPerScriptKiB.toFixed(0)} KiB`,
        `${(oursPerScriptKiB / theirsPerScriptKiB).toFixed(2)}x`,
      ],
      [
        "resident memory of a process's first script",
        `${oursFirstMiB.toFixed(1)} MiB`,
        `${theirsFirstMiB.toFixed(1)} MiB`,
        `${(oursFirstMiB / theirsFirstMiB).toFixed(3)}x`,
      ],
      ['while (true) {} ended after', `${oursLoopMs.toFixed(0)} ms (${outcome})`, theirsLoop, ''],
      ['event loop delay meanwhile, most', `${(delay.max / 1e6).toFixed(1)} ms`, '', ''],
    ],
  );
  console.log(`medians of ${rounds} interleaved rounds, ${callsPerRound} calls a round;`);
  console.log('memory: medians over 3 fresh processes each');
}

// pac-resolver runs the script on the thread that calls it and has no deadline: a worker runs it
// so that this thread can watch, and is ended after `ms`.
function loopInWorker(ms) {
  const quickjs = JSON.stringify(require.resolve('@tootallnate/quickjs-emscripten'));
  const worker = new Worker(
    `const { getQuickJS } = require(${quickjs});
     const { createPacResolver } = require(${JSON.stringify(require.resolve('pac-resolver'))});
     const { parentPort } = require('node:worker_threads');
     getQuickJS().then(async (qjs) => {
       parentPort.postMessage('started');
       await createPacResolver(qjs, ${JSON.stringify(LOOPING_SCRIPT)})('http://a.example/');
       parentPort.postMessage('ended');
     });`,
    { eval: true },
  );
  return new Promise((resolve) => {
    let start;
    let timer;
    worker.on('message', (message) => {
      if (message === 'started') {
        start = process.hrtime.bigint();
        timer = setTimeout(() => {
          worker.terminate();
          resolve(`not ended after ${ms} ms (stopped from outside)`);
        }, ms);
      } else {
        clearTimeout(timer);
        resolve(`${elapsedMs(start).toFixed(0)} ms`);
      }
    });
    worker.on('error', (error) => resolve(`failed: ${error.message}`));
  });
}

const memory = process.argv.indexOf('--memory');
const run =
  memory > 0
    ? () => measureInThisProcess(process.argv[memory + 1], Number(process.argv[memory + 2]))
    : main;
run().catch((error) => {
  console.error(error);
  process.exit(1);
});
