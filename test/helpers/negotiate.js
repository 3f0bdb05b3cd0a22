'use strict';
// Shared by the Negotiate tests of every library.
const assert = require('node:assert/strict');

const ACQUIRE = 'Error acquiring security credentials handle ';
const INITIALIZE = 'Error initializing security context ';

// Calls GenerateNegotiateToken and resolves with the callback's argument and the number of calls,
// counted until a moment after the first one arrived.
function requestToken(addon, descriptor) {
  return new Promise((resolve) => {
    let calls = 0;
    let first;
    addon.GenerateNegotiateToken(descriptor, (result) => {
      calls += 1;
      if (calls > 1) return;
      first = result;
      setTimeout(() => resolve({ result: first, calls }), 20);
    });
  });
}

// The token as bytes, after checking that it is one line of standard Base64.
function tokenBytes(data) {
  assert.match(data, /^[A-Za-z0-9+/]+={0,2}$/);
  assert.equal(data.length % 4, 0);
  return Buffer.from(data, 'base64');
}

// What a caller can tell about an object: its prototype, its own properties with their
// attributes in order, and whether it can grow.
const describeObject = (object) => ({
  prototype: Object.getPrototypeOf(object) === Object.prototype,
  descriptors: Object.getOwnPropertyDescriptors(object),
  keys: Reflect.ownKeys(object),
  extensible: Object.isExtensible(object),
});

// The texts a failed token request may carry, and nothing else.
const FAILURE_TEXT = new RegExp(
  '^(Error (acquiring security credentials handle|initializing security context) -?\\d+\\n' +
    '|Could not allocate memory for return data|Error creating worker thread' +
    '|Error encoding the security token as Base64' +
    '|Unknown exception trying to get negotiation token)$',
);

// Every result has the three properties in order, with their types, and is either a token or an
// error text of the known families. It is a fresh plain object, like one whose properties were
// set one by one.
function assertResultShape(result) {
  assert.deepEqual(Object.keys(result), ['data', 'error', 'more']);
  const plain = {};
  plain.data = result.data;
  plain.error = result.error;
  plain.more = result.more;
  assert.deepEqual(describeObject(result), describeObject(plain));
  assert.equal(typeof result.data, 'string');
  assert.equal(typeof result.error, 'string');
  assert.equal(typeof result.more, 'boolean');
  if (result.error === '') {
    tokenBytes(result.data);
  } else {
    assert.equal(result.data, '');
    assert.equal(result.more, false);
    assert.match(result.error, FAILURE_TEXT);
  }
}

module.exports = { ACQUIRE, INITIALIZE, requestToken, tokenBytes, assertResultShape };
