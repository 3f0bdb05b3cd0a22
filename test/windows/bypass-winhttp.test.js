'use strict';

// matchesBypassList against WinHTTP itself: a test program opens a session with a named proxy
// and the row's bypass list, sends a request for the row's URL and reports which name WinHTTP
// resolves first (the proxy's: proxied; the URL's host: bypassed), ending before any lookup.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { spawnStarted } = require('../helpers/spawn');
const { windowsOnly, underWine } = require('../helpers/windows-registry');
const { matchesBypassList } = require('../../lib/bypass-list');

const PROGRAM = [
  path.join(__dirname, '..', '..', 'build-win32', 'winhttp_bypass_probe.exe'),
  path.join(__dirname, '..', '..', 'build', 'Release', 'winhttp_bypass_probe.exe'),
].find((file) => fs.existsSync(file));
const PROXY_NAME = 'probe-proxy.invalid';

// [bypass list, URL]: rows on which WinHTTP under Wine keeps to Windows' documented meaning.
const AGREED = [
  ['a.corp', 'http://a.corp/'],
  ['a.corp', 'http://www.a.corp/'],
  ['A.CORP', 'http://a.corp/'],
  ['a.corp', 'http://A.Corp/'],
  ['x.example', 'http://a.corp/'],
  ['x.example;*.corp', 'http://a.corp/'],
  ['*.corp', 'http://a.b.corp/'],
  ['*.corp', 'http://corp/'],
  ['*.corp', 'http://a.corp:8080/'],
  ['*.corp', 'https://a.corp/'],
  ['*.2.3', 'http://10.1.2.3/'],
  ['x.test;;a.corp', 'http://a.corp/'],
  ['x.test a.corp', 'http://a.corp/'],
  ['x.test,a.corp', 'http://a.corp/'],
  ['  a.corp  ', 'http://a.corp/'],
  ['<bogus>;a.corp', 'http://a.corp/'],
  ['<local>', 'http://intranet/'],
  ['<LOCAL>', 'http://intranet/'],
  ['<local>', 'http://a.corp/'],
  ['<local>', 'http://10.1.2.3/'],
  ['<-loopback>', 'http://localhost/'],
  ['<-loopback>', 'http://127.0.0.1/'],
  ['localhost', 'http://localhost/'],
  ['127.0.0.1', 'http://127.0.0.1/'],
  ['10.1.2.3', 'http://10.1.2.3/'],
  ['10.1.2.3', 'http://10.1.2.4/'],
  ['bücher.example', 'http://bücher.example/'],
];

// [bypass list, URL, bypassed as Windows documents it]: rows where Wine 8's WinHTTP departs
// from that meaning (it reads exact names, leading "*." wildcards, "<local>" and IPv4 literals
// only, separates on spaces and semicolons alone, and has no implicit loopback bypass).
const WINE_DEPARTS = [
  ['*', 'http://a.corp/', true],
  ['*', 'http://10.1.2.3/', true],
  ['*corp', 'http://a.corp/', true],
  ['www.*.com', 'http://www.x.com/', true],
  ['10.1.*', 'http://10.1.2.3/', true],
  ['10.1.2.*', 'http://10.1.2.3/', true],
  ['x.test\ta.corp', 'http://a.corp/', true],
  ['http://a.corp', 'http://a.corp/', true],
  ['a.corp:8080', 'http://a.corp:8080/', true],
  ['', 'http://localhost/', true],
  ['', 'http://127.0.0.1/', true],
  ['', 'http://127.5.6.7/', true],
  ['', 'http://[::1]/', true],
  ['[::2]', 'http://[::2]/', true],
  ['<local>', 'http://[::2]/', false],
];

// true when WinHTTP resolves the URL's host first, false when it resolves the proxy's.
async function winHttpBypasses(list, url) {
  const child = await spawnStarted(PROGRAM, [`${PROXY_NAME}:3128`, list, url], {
    windowsHide: true,
  });
  let output = '';
  child.stdout.setEncoding('utf8').on('data', (text) => (output += text));
  child.stderr.setEncoding('utf8').on('data', (text) => (output += text));
  const code = await new Promise((resolve) => child.once('close', resolve));
  const resolving = /^resolving (.*?)\r?$/m.exec(output);
  assert.ok(
    code === 0 && resolving,
    `probe for ${JSON.stringify([list, url])}: exit ${code}, ${output}`,
  );
  return resolving[1] !== PROXY_NAME;
}

// A few probes at a time: each is a short Windows process.
async function probeAll(rows) {
  const answers = new Array(rows.length);
  let next = 0;
  const worker = async () => {
    while (next < rows.length) {
      const i = next++;
      answers[i] = await winHttpBypasses(rows[i][0], rows[i][1]);
    }
  };
  await Promise.all(Array.from({ length: 6 }, worker));
  return answers;
}

const skip =
  windowsOnly || (!PROGRAM && 'winhttp_bypass_probe.exe is not built (npm run build:windows)');

test('matchesBypassList agrees with WinHTTP where Wine keeps to the documented meaning', {
  skip,
}, async (t) => {
  const answers = await probeAll(AGREED);
  for (const [i, [list, url]] of AGREED.entries()) {
    await t.test(
      `${JSON.stringify(list)} ${url}: WinHTTP ${answers[i] ? 'bypasses' : 'proxies'}`,
      () => {
        assert.equal(matchesBypassList(list, url), answers[i]);
      },
    );
  }
});

test('matchesBypassList keeps the documented meaning where Wine departs from it', {
  skip,
}, async (t) => {
  const answers = await probeAll(WINE_DEPARTS);
  for (const [i, [list, url, documented]] of WINE_DEPARTS.entries()) {
    await t.test(`${JSON.stringify(list)} ${url}: ${documented ? 'bypassed' : 'proxied'}`, () => {
      assert.equal(matchesBypassList(list, url), documented);
      // Windows itself gives the documented answer; Wine the other one, until it learns it.
      assert.equal(answers[i], underWine ? !documented : documented);
    });
  }
});
