'use strict';

// SystemRootCA over scripted stores: what reaches JavaScript, and what the walk did when the
// call throws.
const test = require('node:test');
const assert = require('node:assert/strict');
const addon = require('../helpers/addon');
const { assertNothingOpen } = require('../helpers/fake-platform');

const fake = addon.FakePlatform;
const pem = (der) => `-----BEGIN CERTIFICATE-----\r\n${der}\r\n-----END CERTIFICATE-----\r\n`;

function scriptStores(extra = {}) {
  fake.setCertificateStores({
    locations: [
      ['CurrentUser', 0x10000],
      ['LocalMachine', 0x20000],
    ],
    systemStores: { 0x10000: ['ROOT', 'CA'], 0x20000: ['ROOT'] },
    stores: {
      CurrentUser: {},
      LocalMachine: {},
      ROOT: { certificates: [{ der: 'a' }, { der: 'cut', pem: 'before\0after' }] },
      CA: { certificates: [{ der: 'b' }, { der: 'refused', policyError: 0x800b0109 }] },
    },
    ...extra,
  });
  fake.takeDiagnostics();
}

test.afterEach(() => assertNothingOpen(fake, 'handles left open'));

test('texts arrive in walk order, each up to its first NUL', () => {
  scriptStores();
  assert.deepEqual(addon.SystemRootCA(), [pem('a'), 'before', pem('b'), pem('a'), 'before']);
  assert.deepEqual(addon.SystemRootCA(['CA']), [pem('b')]);
  assert.deepEqual(fake.takeDiagnostics(), []);
});

test('a bad element throws, yet the walk runs with the names read before it', () => {
  scriptStores();
  assert.throws(() => addon.SystemRootCA(['CA', 1, 'ROOT']), {
    name: 'TypeError',
    message: 'A string was expected',
  });
  const opened = fake.takeCertificateCalls().filter((call) => call.startsWith('OpenSystemStore'));
  // The failed element reads as the empty text; with the error pending, reading stops there.
  assert.deepEqual(opened, [
    'OpenSystemStore CurrentUser',
    'OpenSystemStore CA',
    'OpenSystemStore LocalMachine',
  ]);
});

test('a throwing getter leaves its error, and the walk still runs', () => {
  scriptStores();
  const names = ['ROOT'];
  Object.defineProperty(names, 1, {
    get() {
      throw new Error('getter');
    },
  });
  assert.throws(() => addon.SystemRootCA(names), { message: 'getter' });
  assert.ok(fake.takeCertificateCalls().includes('OpenSystemStore ROOT'));
});

test('a store walk that stops reports on the streams and returns what it had', () => {
  scriptStores({
    stores: { CurrentUser: { closeFails: true }, ROOT: { certificates: [{ der: 'a' }] } },
  });
  assert.deepEqual(addon.SystemRootCA(['ROOT']), [pem('a')]);
  assert.deepEqual(fake.takeDiagnostics(), [
    { stream: 'stderr', text: 'Could not close the certificate store\n' },
    { stream: 'wide-stderr', text: 'LocalMachine could not be opened..\n' },
  ]);
});
