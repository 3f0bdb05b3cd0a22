'use strict';

// The promise API over the library under test: its answers agree with the nine functions, and
// misuse is refused the same way on every library.
const test = require('node:test');
const assert = require('node:assert/strict');
const { X509Certificate } = require('node:crypto');
const addon = require('./helpers/addon');
const { createPromiseApi } = require('../lib/create-promise-api');
const { internalFunctions } = require('../lib/internal-functions');

const api = createPromiseApi(addon);
const ask = (name, ...args) => new Promise((resolve) => addon[name](...args, resolve));

test('argument errors reject with a coded TypeError; only serverForUrl throws', async (t) => {
  // [label, call, code]
  const CASES = [
    ['proxyForUrl without a URL', () => api.proxyForUrl(), 'ERR_INVALID_ARG_TYPE'],
    ['proxyForUrl with a number', () => api.proxyForUrl(42), 'ERR_INVALID_ARG_TYPE'],
    ['proxyForUrl with a relative URL', () => api.proxyForUrl('not-a-url'), 'ERR_INVALID_URL'],
    ['resolveProxy with a number', () => api.resolveProxy(42), 'ERR_INVALID_ARG_TYPE'],
    [
      'resolveProxy with a URL that does not parse',
      () => api.resolveProxy('http://[::1/'),
      'ERR_INVALID_URL',
    ],
    ['negotiateToken without options', () => api.negotiateToken(), 'ERR_INVALID_ARG_TYPE'],
    ['negotiateToken with an array', () => api.negotiateToken([]), 'ERR_INVALID_ARG_TYPE'],
    [
      'negotiateToken without an spn',
      () => api.negotiateToken({ username: 'u' }),
      'ERR_INVALID_ARG_TYPE',
    ],
    [
      'negotiateToken with a numeric password',
      () => api.negotiateToken({ spn: 'HTTP/p', password: 1 }),
      'ERR_INVALID_ARG_TYPE',
    ],
    [
      'systemCertificates with a string',
      () => api.systemCertificates('ROOT'),
      'ERR_INVALID_ARG_TYPE',
    ],
    [
      'systemCertificates with a number among the names',
      () => api.systemCertificates(['ROOT', 1]),
      'ERR_INVALID_ARG_TYPE',
    ],
    [
      'systemCertificates with a hole',
      () => api.systemCertificates([, 'ROOT']),
      'ERR_INVALID_ARG_TYPE',
    ],
    [
      'systemCertificates with holes alone',
      () => api.systemCertificates(new Array(2)),
      'ERR_INVALID_ARG_TYPE',
    ],
  ];
  for (const [label, call, code] of CASES) {
    await t.test(label, async () => {
      const pending = call();
      assert.ok(pending instanceof Promise, 'threw instead of rejecting');
      await assert.rejects(pending, (error) => error instanceof TypeError && error.code === code);
    });
  }
  assert.throws(() => api.serverForUrl(null, 'http://h/'), {
    name: 'TypeError',
    code: 'ERR_INVALID_ARG_TYPE',
    message: /"rules" argument must be of type string/,
  });
  assert.throws(() => api.serverForUrl('p1:80', 'h'), {
    name: 'TypeError',
    code: 'ERR_INVALID_URL',
  });
  assert.throws(() => api.serverForUrl('p1:80'), { code: 'ERR_INVALID_ARG_TYPE' });
});

test('serverForUrl: the server or null, and each rejected duplicate', async (t) => {
  // [rules, url, server, duplicates]
  const CASES = [
    ['http=p1:80;https=p2:443', 'https://h/', 'p2:443', []],
    ['http=p1:80', 'ftp://h/', null, []],
    ['', 'http://h/', null, []],
    [
      'p0:80 http=p1:80 HTTP=p2:80 p3:80 http=p4:80',
      'http://h/',
      'p1:80',
      ['p2:80', 'p3:80', 'p4:80'],
    ],
    ['http=a=b', new URL('http://h/'), 'a=b', []],
  ];
  for (const [rules, url, server, duplicates] of CASES) {
    await t.test(`${JSON.stringify(rules)} for ${url}`, () => {
      assert.deepEqual(api.serverForUrl(rules, url), { server, duplicates });
    });
  }
});

test('serverForUrl answers for the URL, however it is spelled', async (t) => {
  // [rules, spellings of one URL, server]
  const CASES = [
    [
      'http=p1:80',
      [
        'HTTP://example.com/',
        'Http://example.com',
        ' http://example.com/',
        '\thttp://example.com/',
      ],
      'p1:80',
    ],
    // The parser percent-encodes what UTF-8 cannot carry or a C string would end at.
    [
      'ftp=p1:21',
      ['http://example.com/a\u0000', 'http://example.com/a\ud800', 'http://example.com/?\udc00'],
      null,
    ],
  ];
  for (const [rules, spellings, server] of CASES) {
    for (const url of spellings) {
      await t.test(`${rules} for ${JSON.stringify(url)}`, () => {
        assert.deepEqual(api.serverForUrl(rules, url), { server, duplicates: [] });
      });
    }
  }
});

test('spnForProxy reads a bare IPv6 address as the bracketed one', async () => {
  assert.equal(await api.spnForProxy('::1'), 'HTTP/::1');
  assert.equal(await api.spnForProxy('0:0::1'), await api.spnForProxy('[0:0::1]:3128'));
});

test('the answers agree with the nine functions', async () => {
  const url = 'http://example.com/';
  // proxyForUrl is the server of resolveProxy's first entry, unless that goes direct.
  const [first] = await api.resolveProxy(url);
  const proxy = await api.proxyForUrl(url);
  const server = (text) => text.replace(/^[a-z0-9]+:\/\/|^[A-Z0-9]+ /, '');
  assert.equal(proxy === null ? 'DIRECT' : server(proxy), server(first));
  assert.equal(await api.pacStatus(), await ask('PacProxyStatus'));
  assert.equal(await api.osLocale(), await ask('GetOSLocale'));
  const localhost = await ask('LocalhostProxied');
  if (localhost === 'true' || localhost === 'false')
    assert.equal(await api.localhostProxied(), localhost === 'true');
  else await assert.rejects(api.localhostProxied(), { message: localhost });
});

test('systemCertificates matches store names without regard to case', async (t) => {
  const reported = await internalFunctions(addon).systemStoreNames();
  // Linux reports ROOT, Windows and Wine Root, CA and others.
  for (const name of new Set(reported)) {
    await t.test(name, async () => {
      const expected = await api.systemCertificates([name]);
      assert.deepEqual(await api.systemCertificates([name.toLowerCase()]), expected);
      assert.deepEqual(
        await api.systemCertificates([name.toUpperCase(), 'no such store']),
        expected,
      );
    });
  }
});

test('systemCertificates: what SystemRootCA gives, each once, first seen first', async (t) => {
  // Store names as Linux (ROOT) and Wine (Root) spell them.
  for (const names of [
    undefined,
    ['ROOT', 'Root'],
    ['Root', 'CA', 'ROOT', 'Root'],
    ['no such store'],
  ]) {
    await t.test(JSON.stringify(names), async () => {
      const all = names === undefined ? addon.SystemRootCA() : addon.SystemRootCA(names);
      const certificates = await api.systemCertificates(names);
      // Independent of how the API compares texts: the DER bytes of the real certificates.
      const der = (pem) => new X509Certificate(pem).raw.toString('base64');
      const firsts = [...new Map(all.map((pem) => [der(pem), pem])).keys()];
      assert.deepEqual(certificates.map(der), firsts);
    });
  }
});

test('negotiateToken gives a token or an Error with the text and its status', async () => {
  const raw = await ask('GenerateNegotiateToken', { spn: 'HTTP/unknown.invalid' });
  const outcome = await api.negotiateToken({ spn: 'HTTP/unknown.invalid' }).catch((error) => error);
  if (raw.error === '') {
    assert.equal(typeof outcome.token, 'string');
    assert.equal(typeof outcome.more, 'boolean');
    return;
  }
  assert.ok(outcome instanceof Error);
  assert.equal(outcome.code, 'ERR_PROXY_RESOLVER_PLATFORM');
  assert.equal(outcome.message, raw.error.replace(/\n$/, ''));
  const status = /(-?\d+)\n$/.exec(raw.error);
  assert.equal(outcome.status, status ? Number(status[1]) : undefined);
});
