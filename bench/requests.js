'use strict';

// Background requests per second and memory after many of them: a worker that leaked would
// show as resident memory growing with the count. Run: node bench/requests.js [count]
// (PROXY_RESOLVER_ADDON picks another library, as in the tests).
const addon = require('../test/helpers/addon');
const count = Number(process.argv[2] || 200000);
const inFlight = 256;

function run(name, makeArgs) {
  return new Promise((resolve) => {
    let started = 0;
    let done = 0;
    const begin = process.hrtime.bigint();
    const next = () => {
      if (started === count) return;
      started += 1;
      addon[name](...makeArgs(started), () => {
        done += 1;
        if (done === count) resolve(Number(process.hrtime.bigint() - begin) / 1e9);
        else next();
      });
    };
    for (let i = 0; i < inFlight; i += 1) next();
  });
}

const megabytes = () => (process.memoryUsage().rss / 2 ** 20).toFixed(1);

(async () => {
  const cases = [
    ['ProxiesForURL', (i) => [{ input: `http://host${i}.example/path` }]],
    ['LocalhostProxied', () => []],
    ['PacProxyStatus', () => []],
    ['GetOSLocale', () => []],
  ];
  for (const [name, makeArgs] of cases) {
    await run(name, makeArgs); // warm-up, and the baseline for memory
    global.gc?.();
    const before = megabytes();
    const seconds = await run(name, makeArgs);
    global.gc?.();
    console.log(`${name}: ${(count / seconds).toFixed(0)} requests/s, ` +
      `${((seconds / count) * 1e6).toFixed(1)} µs each; rss ${before} -> ${megabytes()} MB`);
  }
})();
