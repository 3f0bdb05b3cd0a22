'use strict';

// SystemRootCA's argument rules and result shape, which hold whatever stores the platform has.
const test = require('node:test');
const assert = require('node:assert/strict');
const { X509Certificate } = require('crypto');
const addon = require('./helpers/addon');

function assertPemTexts(texts) {
  assert.ok(Array.isArray(texts));
  for (const text of texts) {
    assert.match(
      text,
      /^-----BEGIN CERTIFICATE-----\r\n([A-Za-z0-9+/=]+\r\n)+-----END CERTIFICATE-----\r\n$/,
    );
    assert.doesNotThrow(() => new X509Certificate(text));
  }
}

test('no names, an empty array and two arguments all visit every store', () => {
  // Under Wine the first walk of a new prefix creates the stores it opens, so later walks see
  // more of them; from then on every walk sees the same.
  addon.SystemRootCA();
  const all = addon.SystemRootCA();
  assertPemTexts(all);
  assert.deepEqual(addon.SystemRootCA([]), all);
  assert.deepEqual(addon.SystemRootCA(['no-such-store'], 'ignored'), all);
  assert.deepEqual(addon.SystemRootCA(42, 43), all);
});

test('a name that no store carries selects nothing', () => {
  assert.deepEqual(addon.SystemRootCA(['no-such-store']), []);
  assert.deepEqual(addon.SystemRootCA(['']), []);
});

test('elements are read without coercion', async (t) => {
  await t.test('a number throws the Node-API string error', () => {
    assert.throws(() => addon.SystemRootCA([1]), {
      name: 'TypeError',
      message: 'A string was expected',
    });
  });
  await t.test('a string object is not a string', () => {
    assert.throws(() => addon.SystemRootCA([new String('ROOT')]), {
      message: 'A string was expected',
    });
  });
  await t.test('a throwing getter reaches JavaScript', () => {
    const names = [];
    Object.defineProperty(names, 0, {
      get() {
        throw new RangeError('from the getter');
      },
    });
    assert.throws(() => addon.SystemRootCA(names), {
      name: 'RangeError',
      message: 'from the getter',
    });
  });
});

test('the length is read again before each element', () => {
  const read = [];
  const growing = [];
  Object.defineProperty(growing, 0, {
    get() {
      read.push(0);
      Object.defineProperty(growing, 1, {
        get() {
          read.push(1);
          return 'no-such-store';
        },
      });
      return 'no-such-store';
    },
  });
  assert.deepEqual(addon.SystemRootCA(growing), []);
  assert.deepEqual(read, [0, 1]);
  // Were the old length of 2 kept, the removed element would read as undefined and throw.
  const shrinking = ['no-such-store', 'removed'];
  Object.defineProperty(shrinking, 0, {
    get() {
      shrinking.length = 1;
      return 'no-such-store';
    },
  });
  assert.deepEqual(addon.SystemRootCA(shrinking), []);
});
