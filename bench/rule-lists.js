'use strict';

// GetServerURLFromRules against the same algorithm in plain JavaScript and against the raw
// Node-API floor (read two strings, answer with a two-property object), all timed in one run.
// Usage: node --expose-gc bench/rule-lists.js. PROXY_RESOLVER_ADDON and NAPI_FLOOR_ADDON name
// the libraries; by default those of the benchmark build (bench/run.js builds them).

const assert = require('node:assert/strict');
const path = require('node:path');
const { ownCopy, timeInterleaved, rssAcross, ns, ratio, printTable } = require('./harness');
const { getServerURLFromRules: plain } = require('./rule-lists-plain');

const buildDir = path.join(__dirname, '..', 'build-bench');
const addon = require(
  process.env.PROXY_RESOLVER_ADDON ||
    path.join(buildDir, 'native-src', 'Shared', 'src', 'ProxyResolverLinux.node'),
);
const floor = require(
  process.env.NAPI_FLOOR_ADDON || path.join(buildDir, 'bench', 'napi_floor.node'),
);
const native = addon.GetServerURLFromRules;

const URL = 'https://www.example.com/index.html';
// Lists of the shape Internet Options and automatic configuration hand out.
const LISTS = {
  1: 'proxy.example.com:8080',
  3: 'http=proxy.example.com:8080;https=secure.example.com:8443;ftp=ftp.example.com:2121',
  8:
    'http=proxy.example.com:8080;https=secure.example.com:8443;ftp=ftp.example.com:2121;' +
    'socks=socks.example.com:1080;ws=ws.example.com:8080;wss=wss.example.com:8443;' +
    'gopher=gopher.example.com:70;fallback.example.com:3128',
};

// The plain version must be the same algorithm: identical answers, errors included.
function checkSameAnswers() {
  const cases = [
    ...Object.values(LISTS).map((rules) => [rules, URL]),
    ['http=p1:80;https=p2:443', 'https://h/x'],
    ['http=p1:80', 'HTTP://h/'],
    ['', 'http://h/'],
    [';', 'http://h/'],
    ['HTTP=p1:80\thttp=p2:80\r\nhttp=p3:80 p0:1', 'http://h/'],
    ['default=p1:80', ''],
    ['p1:80\0tail', 'http://h/'],
    ['http=p1:80', 'ftp://h\0/x'],
    ['http=prøxy.example:80 ÄBC=p2:80', 'http://h/'],
    ['ÄBC=p1:80', 'äbc://h/'],
    ['a== =x y= b=c=d', 'b:'],
  ];
  for (const [rules, url] of cases) {
    assert.deepEqual(native(rules, url), plain(rules, url), JSON.stringify([rules, url]));
  }
  for (const args of [['p1:80'], [42, URL], ['p1:80', null]]) {
    const message = (fn) => {
      try {
        fn(...args);
      } catch (error) {
        return `${error.constructor.name}: ${error.message}`;
      }
      return 'no error';
    };
    assert.equal(message(native), message(plain), JSON.stringify(args));
  }
}

const answers = { last: undefined };
const callLoop = (calls, fn, rules, url, into) => {
  for (let i = 0; i < calls; ++i) into.last = fn(rules, url);
};
const loop = (fn, rules) => {
  const own = ownCopy(callLoop);
  return (calls) => own(calls, fn, rules, URL, answers);
};

function main() {
  checkSameAnswers();

  const rows = [];
  const ways = [];
  for (const [entries, rules] of Object.entries(LISTS)) {
    const median = timeInterleaved({
      native: loop(native, rules),
      plain: loop(plain, rules),
      floor: loop(floor.withSetNamedProperty, rules),
      defineProperties: loop(floor.withDefineProperties, rules),
      factory: loop(floor.withFactory, rules),
    });
    rows.push([
      entries,
      ns(median.native),
      ns(median.plain),
      ns(median.floor),
      ratio(median.native / median.plain),
      ratio(median.native / median.floor),
    ]);
    ways.push([entries, ns(median.floor), ns(median.defineProperties), ns(median.factory)]);
  }
  console.log(`GetServerURLFromRules, ${URL}, medians of interleaved rounds`);
  printTable(['entries', 'native', 'plain JS', 'Node-API floor', 'vs plain JS', 'vs floor'], rows);
  console.log("\nThe floor's answer object made three ways (same reads, same strings)");
  printTable(
    ['entries', 'napi_set_named_property', 'napi_define_properties', 'cached factory'],
    ways,
  );

  const calls = 1000000;
  const rss = rssAcross(calls, () => {
    answers.last = native(LISTS[8], URL);
  });
  console.log(
    `\nRSS over ${calls} calls (8 entries): ${rss.before.toFixed(1)} MiB -> ` +
      `${rss.after.toFixed(1)} MiB (${(rss.after - rss.before).toFixed(1)} MiB)`,
  );
  return answers.last;
}

main();
