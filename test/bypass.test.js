'use strict';

// The bypass matchers' documented meaning where no peer on this machine shows it (WinHTTP under
// Wine and curl are asked in test/windows/bypass-winhttp.test.js and
// test/linux/no-proxy-curl.test.js), their argument errors, and their cache of parsed lists.
const test = require('node:test');
const assert = require('node:assert/strict');
const { matchesBypassList } = require('../lib/bypass-list');
const { matchesNoProxy } = require('../lib/no-proxy');
const { matchTarget, parsedTarget } = require('../lib/match-target');
const { LIST_CACHE_LIMIT } = require('../lib/list-cache');

// [bypass list, URL, bypassed]
const WINDOWS_MEANING = [
  ['*', 'https://anything.example:8443/', true],
  ['w*.ex*le.com', 'http://www.example.com/', true],
  ['*a*a*a*b', 'http://aaaaaaaaaaaac/', false],
  ['*a*a*a*b', 'http://xaxayaab/', true],
  ['123.1*.66.*', 'http://123.144.66.12/', true],
  ['123.1*.66.*', 'http://123.144.67.12/', false],
  ['http://a.corp', 'https://a.corp/', false],
  ['HTTPS://A.CORP', 'https://a.corp/', true],
  ['https://*.corp:443', 'https://a.corp/', true],
  ['a.corp:80', 'http://a.corp/', true],
  ['a.corp:80', 'https://a.corp/', false],
  ['a.corp:8080', 'http://a.corp:8081/', false],
  ['a.corp:port', 'http://a.corp/', false],
  ['x.test\r\na.corp', 'http://a.corp/', true],
  ['[0:0::2]', 'http://[::2]/', true],
  ['[::2]:8080', 'http://[::2]:8080/', true],
  ['[::2]:8080', 'http://[::2]/', false],
  ['::2', 'http://[::2]/', true],
  ['[fe80::*]', 'http://[fe80::1]/', true],
  ['[::2', 'http://[::2]/', false],
  ['<local>', 'http://intranet:8080/', true],
  ['<local>', 'http://intranet./', false],
  ['<local>;<-loopback>', 'http://localhost/', true],
  ['<-loopback>', 'http://[::1]/', false],
  ['<-loopback>;127.0.0.1', 'http://127.0.0.1/', true],
  ['a.corp', 'http://localhost:3128/', true],
  ['', 'http://localhost.corp/', false],
  ['', 'http://a.corp/', false],
  ['', 'http://0x7f.1/', true],
  ['bücher.example', 'http://xn--bcher-kva.example/', true],
  ['xn--bcher-kva.example', 'http://BÜCHER.example/', true],
  ['*.bücher.example', 'http://www.bücher.example/', true],
  ['*ü*.example', 'http://bücher.example/', false],
  // A path, query or fragment after the host spoils the entry, whatever its characters.
  ['example.com/é', 'http://example.com/', false],
  ['example.com?é', 'http://example.com/', false],
  ['example.com#é', 'http://example.com/', false],
  ['example.com\\é', 'http://example.com/', false],
  ['*.example.com/é', 'http://www.example.com/', false],
  ['example.com/a', 'http://example.com/', false],
];

test('matchesBypassList reads a list as Windows documents it', async (t) => {
  for (const [list, url, bypassed] of WINDOWS_MEANING) {
    await t.test(`${JSON.stringify(list)} ${url}`, () =>
      assert.equal(matchesBypassList(list, url), bypassed),
    );
  }
});

test('the matchers throw TypeErrors with codes for bad arguments', async (t) => {
  const BAD = [
    [undefined, 'http://h/', 'ERR_INVALID_ARG_TYPE', /"list" argument must be of type string/],
    [null, 'http://h/', 'ERR_INVALID_ARG_TYPE', /"list"/],
    [['a.corp'], 'http://h/', 'ERR_INVALID_ARG_TYPE', /"list"/],
    [
      'a.corp',
      new URL('http://h/'),
      'ERR_INVALID_ARG_TYPE',
      /"url" argument must be of type string/,
    ],
    ['a.corp', 42, 'ERR_INVALID_ARG_TYPE', /"url"/],
    ['a.corp', 'not a url', 'ERR_INVALID_URL', /Invalid URL/],
    ['a.corp', '', 'ERR_INVALID_URL', /Invalid URL/],
    ['a.corp', 'http://[::1/', 'ERR_INVALID_URL', /Invalid URL/],
  ];
  for (const matches of [matchesBypassList, matchesNoProxy]) {
    for (const [list, url, code, message] of BAD) {
      await t.test(`${matches.name}(${typeof list}, ${JSON.stringify(String(url))})`, () => {
        assert.throws(
          () => matches(list, url),
          (error) => {
            assert.ok(error instanceof TypeError);
            assert.equal(error.code, code);
            assert.match(error.message, message);
            return true;
          },
        );
      });
    }
  }
});

test('answers stay right when the cache of parsed lists overflows and parses a list again', () => {
  const lists = Array.from({ length: LIST_CACHE_LIMIT * 2 }, (_, i) => `host${i}.test`);
  for (const round of [1, 2]) {
    for (const [i, list] of lists.entries()) {
      assert.equal(
        matchesBypassList(list, `http://host${i}.test/`),
        true,
        `round ${round}, ${list}`,
      );
      assert.equal(
        matchesBypassList(list, `http://host${i + 1}.test/`),
        false,
        `round ${round}, ${list}`,
      );
      assert.equal(
        matchesNoProxy(list, `http://a.host${i}.test/`),
        true,
        `round ${round}, ${list}`,
      );
      assert.equal(
        matchesNoProxy(list, `http://host${i + 1}.test/`),
        false,
        `round ${round}, ${list}`,
      );
    }
  }
});

// The matchers read common URLs with a scan of their own and leave the rest to new URL: the
// scan must answer as the parser does, or leave the URL to it.
const URL_FORMS = [
  'https://intranet.corp.example:8443/app',
  'http://a.corp',
  'http://a.corp:/',
  'http://a.corp:0080/',
  'http://a.corp:65536/',
  'http://a.corp:0/',
  'http://a.corp:00080/',
  'http://a.corp:8080x/',
  'http://a.corp?q',
  'http://a.corp#f',
  'http://a.corp\\p',
  'http://a.corp\t/',
  'http://a..b/',
  'http://a.b.c.',
  'http://-a-/',
  'http://a_b/',
  'HTTP://A.CORP/',
  'ws://w:81/',
  'wss://w/',
  'ftp://f/',
  'file://f/x',
  'foo://f/',
  'http:///x',
  'http://./',
  'http://u@a.corp/',
  'http://xn--nxasmq6b/',
  'http://a.xn--nxasmq6b/',
  'http://axn--b/',
  'http://a.xn--zz/',
  'http://1.2.3.4:8080',
  'http://1.2.3.4./',
  'http://255.255.255.255/',
  'http://1.2.3/',
  'http://01.2.3.4/',
  'http://1.2.3.04/',
  'http://0x7f.1/',
  'http://256.1.1.1/',
  'http://1.2.3.4.5/',
  'http://a.123/',
  'http://a.09/',
  'http://a.0x1/',
  'http://a.1b/',
  'http://1a.b/',
  'http://a.1./',
  'http://[::1]:8080/',
];

test('the URL scan reads each URL as the URL parser does, or leaves it to it', async (t) => {
  const read = (reader, url) => {
    try {
      const { scheme, text, start, end, port, kind } = reader(url);
      return { scheme, host: text.slice(start, end), port, kind };
    } catch (error) {
      return error.code;
    }
  };
  for (const url of URL_FORMS) {
    await t.test(JSON.stringify(url), () =>
      assert.deepEqual(read(matchTarget, url), read(parsedTarget, url)),
    );
  }
});

test('matchesNoProxy finds the host as the URL writes it, wherever the parser does', async (t) => {
  // [URL, an entry that only the written host matches]
  const CASES = [
    [' \tHTTP:\\\\u:p@10.1.2.3.:80\\x', '10.1.2.3.'],
    ['http://1\n0.1.2.3./', '10.1.2.3.'],
    ['http://u@v@10.1.2.3.?q', '10.1.2.3.'],
    ['http://[::ffff:10.1.\t2.3]/', '::ffff:10.1.2.3'],
    ['http://[::ffff:a01:203]@[::ffff:10.1.2.3]:8080/', '::ffff:10.1.2.3'],
  ];
  for (const [url, entry] of CASES) {
    await t.test(JSON.stringify(url), () => assert.equal(matchesNoProxy(entry, url), true));
  }
});
