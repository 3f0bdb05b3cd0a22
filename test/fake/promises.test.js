'use strict';

// The promise API over the scriptable platform: every failure text becomes a rejection with its
// message and status, direct answers become null, and the certificate walk runs off the
// JavaScript thread.
const test = require('node:test');
const assert = require('node:assert/strict');
const addon = require('../helpers/addon');
const { createPromiseApi } = require('../../lib/create-promise-api');
const { internalFunctions } = require('../../lib/internal-functions');
const { ACQUIRE, INITIALIZE } = require('../helpers/negotiate');

const fake = addon.FakePlatform;
const api = createPromiseApi(addon);
const INTERNET_SETTINGS = 'Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings';
const PAC = { autoConfigUrl: 'http://127.0.0.1/proxy.pac' };

test.beforeEach(() => {
  fake.resetFakes();
});

test("proxyForUrl: resolveProxy's first entry as a proxy URL, or null for DIRECT", async (t) => {
  const bypassed = { proxy: 'http=p1:80;socks=s:1080', proxyBypass: '*.corp' };
  // [label, script, url, answer]
  const CASES = [
    [
      'manual server',
      { config: { proxy: 'http=p1:80;https=p2:443' } },
      'https://h/',
      'http://p2:443',
    ],
    ['nothing applies', { config: { proxy: 'ftp=p1:21' } }, 'http://h/', null],
    ['configuration unreadable', { config: null }, 'http://h/', null],
    ['empty script list', { config: PAC, discovery: '' }, 'http://h/', null],
    [
      'a URL object, by its href',
      { config: { proxy: 'p0:3128' } },
      new URL('HTTP://H'),
      'http://p0:3128',
    ],
    ['the bypass list applied', { config: bypassed }, 'http://intranet.corp/', null],
    ['loopback goes direct', { config: { proxy: 'p0:3128' } }, 'http://127.0.0.1:8080/', null],
    ['a SOCKS server alone', { config: bypassed }, 'wss://h.example/', 'socks://s:1080'],
    [
      'a server written as a URL',
      { config: { proxy: 'http://p0:3128' } },
      'http://h/',
      'http://p0:3128',
    ],
    [
      'HTTPS first',
      { config: PAC, structured: ['HTTPS p2:443', 'PROXY p1:80'] },
      'http://h/',
      'https://p2:443',
    ],
    [
      'SOCKS4 first',
      { config: PAC, structured: ['SOCKS4 s:1080'] },
      'http://h/',
      'socks4://s:1080',
    ],
    [
      'SOCKS5 first',
      { config: PAC, structured: ['SOCKS5 [::1]:1080'] },
      'http://h/',
      'socks5://[::1]:1080',
    ],
    ['DIRECT first', { config: PAC, structured: ['DIRECT', 'PROXY p1:80'] }, 'http://h/', null],
  ];
  for (const [label, script, url, expected] of CASES) {
    await t.test(label, async () => {
      fake.setWinHttpScript(script);
      assert.equal(await api.proxyForUrl(url), expected);
    });
  }
});

test('proxyForUrl and serverForUrl answer for the URL, however it is spelled', async (t) => {
  const spellings = [
    'HTTP://h.example/',
    'Http://h.example',
    ' http://h.example/',
    '\thttp://h.example/\n',
  ];
  for (const url of spellings) {
    await t.test(JSON.stringify(url), async () => {
      fake.setWinHttpScript({ config: { proxy: 'http=p1:80' } });
      assert.equal(await api.proxyForUrl(url), 'http://p1:80');
      assert.deepEqual(api.serverForUrl('http=p1:80', url), { server: 'p1:80', duplicates: [] });
    });
  }
  // A URL that UTF-8 or a C string cannot carry whole still goes direct where it should.
  for (const url of ['http://h.example/a\u0000', 'http://h.example/a\ud800']) {
    await t.test(JSON.stringify(url), async () => {
      fake.setWinHttpScript({ config: { autoDetect: true } });
      assert.equal(await api.proxyForUrl(url), null);
    });
  }
  // Discovery is asked about the parser's text of the URL.
  fake.setWinHttpScript({ config: { autoDetect: true } });
  fake.takeWinHttpCalls();
  assert.equal(await api.proxyForUrl('HTTP://H.example'), null);
  const asked = fake
    .takeWinHttpCalls()
    .filter((call) => / http:\/\/h\.example\/? flags=/i.test(call));
  assert.deepEqual(
    asked.map((call) => call.split(' ').slice(0, 2).join(' ')),
    ['WinHttpGetProxyResult http://h.example/', 'WinHttpGetProxyForUrl http://h.example/'],
  );
});

test('localhostProxied: a boolean, or a rejection with the registry text and status', async (t) => {
  // [label, key script or null for no key, answer or [message, status]]
  const CASES = [
    ['marker', { values: { ProxyOverride: '*.corp;<local>' } }, false],
    ['no value', { values: {} }, true],
    ['no key', null, ['Error in RegOpenKeyEx 2', 2]],
    ['key denied', { openStatus: 5 }, ['Error in RegOpenKeyEx 5', 5]],
    [
      'longer than the buffer',
      { values: { ProxyOverride: 'a'.repeat(513) } },
      ['Error in RegQueryValueExA 234', 234],
    ],
  ];
  for (const [label, key, expected] of CASES) {
    await t.test(label, async () => {
      if (key) fake.setRegistryKey(INTERNET_SETTINGS, key);
      if (typeof expected === 'boolean') {
        assert.equal(await api.localhostProxied(), expected);
        return;
      }
      const [message, status] = expected;
      await assert.rejects(
        api.localhostProxied(),
        (error) => error instanceof Error && error.message === message && error.status === status,
      );
    });
  }
});

test('pacStatus and osLocale hand on the texts', async () => {
  fake.setWinHttpScript({ config: PAC, discovery: null });
  assert.equal(await api.pacStatus(), 'pacFileNoProxy');
  fake.setWinHttpScript({ config: PAC, outOfMemoryIn: 'config' });
  assert.equal(await api.pacStatus(), 'error');
  fake.setLanguages(0x0c0c, 0x0c0c);
  assert.equal(await api.osLocale(), 'fr_CA');
});

test('negotiateToken: the token, or an Error of the failure text and its status', async (t) => {
  fake.setNegotiateScript({ initializeStatus: 0x00090312 });
  const { token, more } = await api.negotiateToken({
    spn: 'HTTP/proxy.example.com',
    username: 'u',
    password: 'p',
    domain: 'D',
  });
  assert.equal(Buffer.from(token, 'base64').subarray(0, 7).toString('latin1'), 'NTLMSSP');
  assert.equal(more, true);
  const calls = fake.takeNegotiateCalls();
  assert.equal(
    calls.find((call) => call.operation === 'AcquireCredentialsHandle').withIdentity,
    true,
  );
  assert.equal(
    calls.find((call) => call.operation === 'InitializeSecurityContext').text,
    'HTTP/proxy.example.com',
  );

  // [label, script, message, status]
  const CASES = [
    ['the work cannot be queued', { queueFails: true }, 'Error creating worker thread', undefined],
    ['no credentials', { acquireStatus: -2146893042 }, `${ACQUIRE}-2146893042`, -2146893042],
    [
      'the context fails',
      { initializeStatus: -2146893053 },
      `${INITIALIZE}-2146893053`,
      -2146893053,
    ],
    [
      'completion fails',
      { initializeStatus: 0x00090313, completeStatus: -2146893052 },
      `${ACQUIRE}-2146893052`,
      -2146893052,
    ],
    [
      'no token buffer',
      { allocationFails: true },
      'Could not allocate memory for return data',
      undefined,
    ],
    [
      'an exception',
      { throwAt: 'initialize' },
      'Unknown exception trying to get negotiation token',
      undefined,
    ],
  ];
  for (const [label, script, message, status] of CASES) {
    await t.test(label, async () => {
      fake.setNegotiateScript(script);
      const error = await api.negotiateToken({ spn: 'HTTP/proxy.example.com' }).then(
        () => assert.fail('resolved'),
        (e) => e,
      );
      assert.ok(error instanceof Error);
      assert.equal(error.code, 'ERR_PROXY_RESOLVER_PLATFORM');
      assert.equal(error.message, message);
      assert.equal(error.status, status);
      assert.equal('status' in error, status !== undefined);
    });
  }
});

const pem = (der) => `-----BEGIN CERTIFICATE-----\r\n${der}\r\n-----END CERTIFICATE-----\r\n`;

function scriptStores() {
  fake.setCertificateStores({
    locations: [
      ['CurrentUser', 0x10000],
      ['LocalMachine', 0x20000],
    ],
    systemStores: { 0x10000: ['ROOT', 'CA'], 0x20000: ['ROOT', 'CA'] },
    stores: {
      CurrentUser: {},
      LocalMachine: {},
      ROOT: { certificates: [{ der: 'QUJD' }, { der: 'REVG' }] },
      CA: { certificates: [{ der: 'R0hJ' }, { der: 'QUJD' }] },
    },
  });
  fake.takeDiagnostics();
}

test('systemCertificates: each certificate once, in order of first appearance', async () => {
  scriptStores();
  assert.equal(addon.SystemRootCA().length, 8);
  assert.deepEqual(await api.systemCertificates(), [pem('QUJD'), pem('REVG'), pem('R0hJ')]);
  fake.takeCertificateCalls();
  assert.deepEqual(await api.systemCertificates(['CA']), [pem('R0hJ'), pem('QUJD')]);
  const opened = fake.takeCertificateCalls().filter((call) => call.startsWith('OpenSystemStore'));
  assert.deepEqual(opened, [
    'OpenSystemStore CurrentUser',
    'OpenSystemStore CA',
    'OpenSystemStore LocalMachine',
    'OpenSystemStore CA',
  ]);
  assert.equal(fake.ledger().certificateHandles, 0);
});

// Store names as Windows spells them, CurrentUser's and LocalMachine's root stores spelled apart.
function scriptMixedCaseStores() {
  fake.setCertificateStores({
    locations: [
      ['CurrentUser', 0x10000],
      ['LocalMachine', 0x20000],
    ],
    systemStores: { 0x10000: ['Root', 'CA'], 0x20000: ['ROOT', 'My'] },
    stores: {
      CurrentUser: {},
      LocalMachine: {},
      Root: { certificates: [{ der: 'QUJD' }] },
      CA: { certificates: [{ der: 'R0hJ' }] },
      ROOT: { certificates: [{ der: 'REVG' }, { der: 'QUJD' }] },
      My: { certificates: [{ der: 'SktM' }] },
    },
  });
}

test('systemCertificates matches store names in any case, as Windows does', async (t) => {
  // [names, answer]
  const CASES = [
    [['root'], [pem('QUJD'), pem('REVG')]],
    [
      ['MY', 'ca'],
      [pem('R0hJ'), pem('SktM')],
    ],
    [
      ['Root', 'no such store'],
      [pem('QUJD'), pem('REVG')],
    ],
    [['no such store'], []],
  ];
  for (const [names, expected] of CASES) {
    await t.test(JSON.stringify(names), async () => {
      scriptMixedCaseStores();
      assert.deepEqual(await api.systemCertificates(names), expected);
      assert.equal(fake.ledger().certificateHandles, 0);
    });
  }
  // A name no store answers to walks nothing, rather than every store.
  scriptMixedCaseStores();
  await api.systemCertificates(['no such store']);
  assert.deepEqual(
    fake.takeCertificateCalls().filter((call) => call.startsWith('OpenSystemStore')),
    [],
  );
});

test('the store names the system reports, location by location, no store opened', async () => {
  scriptMixedCaseStores();
  assert.deepEqual(await internalFunctions(addon).systemStoreNames(), ['Root', 'CA', 'ROOT', 'My']);
  assert.deepEqual(
    fake.takeCertificateCalls().filter((call) => call.startsWith('OpenSystemStore')),
    [],
  );
});

test('systemCertificates walks off the JavaScript thread: timers run as it waits', async (t) => {
  scriptStores();
  fake.holdCertificateWalks();
  t.after(() => fake.releaseCertificateWalks());
  const walk = api.systemCertificates(['ROOT']);
  // Each poll is a timer of this thread. A walk on this thread would have finished its hold
  // before the first poll, and no poll would ever see it waiting; the bound only ends that case.
  let polls = 0;
  while (fake.waitingCertificateWalks() === 0 && polls < 200) {
    await new Promise((resolve) => setTimeout(resolve, 10));
    polls += 1;
  }
  assert.equal(fake.waitingCertificateWalks(), 1, 'the walk never waited while this thread ran');
  let settled = false;
  walk.then(() => {
    settled = true;
  });
  await new Promise((resolve) => setTimeout(resolve, 20));
  assert.equal(settled, false, 'the walk answered while it was held');
  fake.releaseCertificateWalks();
  assert.deepEqual(await walk, [pem('QUJD'), pem('REVG')]);
  assert.equal(fake.ledger().certificateHandles, 0);
});

test('the raw addition refuses what the promise API would have refused', async () => {
  const functions = internalFunctions(addon);
  assert.ok(Object.isFrozen(functions));
  assert.throws(() => functions.systemCertificates('ROOT'), {
    name: 'TypeError',
    message: 'Expected an array of store names',
  });
  scriptStores();
  // A bad element starts no walk.
  assert.throws(() => functions.systemCertificates(['ROOT', 1]), { name: 'TypeError' });
  assert.deepEqual(fake.takeCertificateCalls(), []);
});
