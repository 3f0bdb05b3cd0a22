'use strict';

// The argument checks word their messages as Node's own validators do, for every kind of value:
// each row is checked against an API of the running Node that refuses the same kind of argument.
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { EventEmitter, once } = require('node:events');
const timers = require('node:timers/promises');
const validators = require('../lib/validators');

class Custom {}
const VALUES = [
  undefined,
  null,
  true,
  false,
  0,
  -0,
  1.5,
  -7,
  NaN,
  Infinity,
  -Infinity,
  2 ** 53,
  5n,
  -5n,
  Symbol('described'),
  Symbol(),
  '',
  'text',
  "it's",
  'a'.repeat(28),
  'a'.repeat(29),
  `'${'a'.repeat(30)}`,
  'two\nlines',
  'a"b\'c',
  function named() {},
  () => {},
  class Named {},
  async function asyncNamed() {},
  {},
  [],
  Object.create(null),
  Object.assign(Object.create(null), { a: 1 }),
  new Map(),
  new Custom(),
  Object.create({}),
  { constructor: { name: '' } },
  { constructor: {} },
  new URL('http://example.test/'),
  Buffer.alloc(1),
  new Date(0),
  /re/g,
  new Error('e'),
  Promise.resolve(),
  Object(5n),
  Object('s'),
  new Proxy({}, {}),
  Math,
  process.env,
];

// Node's message for a value, or null where it takes the value.
async function nodeMessage(call) {
  try {
    await call();
    return null;
  } catch (error) {
    return error.message;
  }
}

function ourMessage(check) {
  try {
    check();
    return null;
  } catch (error) {
    assert.equal(error.code, 'ERR_INVALID_ARG_TYPE');
    assert.ok(error instanceof TypeError);
    return error.message;
  }
}

// [what is checked, our check, Node's API that refuses the same values with the same name]; the
// checks of optional arguments take undefined, where Node's would wait for an event.
const OPTIONAL = [
  ['an array', (v) => validators.validateStoreNames(v, 'list'), (v) => Buffer.concat(v)],
  [
    'a signal, a property',
    (v) => validators.validateOptionalAbortSignal(v, 'options.signal'),
    (v) => once(new EventEmitter(), 'never', { signal: v }),
  ],
];
const CHECKS = [
  ['a string', (v) => validators.validateString(v, 'path'), (v) => path.basename(v)],
  [
    'a function',
    (v) => validators.validateFunction(v, 'listener'),
    (v) => new EventEmitter().on('x', v),
  ],
  [
    'an object',
    (v) => validators.validateObject(v, 'options'),
    (v) => timers.setTimeout(1, undefined, v),
  ],
  ...OPTIONAL.map(([label, ours, nodes]) => [label, ours, nodes, true]),
];

test('argument type errors are worded as Node words its own, for each kind of value', async (t) => {
  for (const [label, ours, nodes, optional] of CHECKS) {
    await t.test(label, async () => {
      const differences = [];
      let compared = 0;
      for (const value of optional ? VALUES.filter((v) => v !== undefined) : VALUES) {
        const expected = await nodeMessage(() => nodes(value));
        // Values Node takes (or refuses for another reason) tell nothing about the wording.
        if (expected === null || !expected.includes('. Received ')) continue;
        compared += 1;
        const actual = ourMessage(() => ours(value));
        if (actual !== expected) differences.push({ actual, expected });
      }
      assert.deepEqual(differences, []);
      assert.ok(compared >= 10, `only ${compared} values compared`);
    });
  }
});

test('a value Node itself cannot describe gets a description, not a crash', () => {
  const message = ourMessage(() => validators.validateString({ constructor: 5 }, 'list'));
  assert.equal(message, 'The "list" argument must be of type string. Received [Object]');
});

test('out-of-range numbers are written as Node writes them', async () => {
  for (const value of [-1, -0.5, NaN, -Infinity, 2 ** 53, -(2 ** 40)]) {
    const expected = await nodeMessage(() => AbortSignal.timeout(value));
    assert.throws(
      () => validators.validatePositiveNumber(value, 'delay', 2 ** 31 - 1),
      (error) => {
        assert.equal(error.code, 'ERR_OUT_OF_RANGE');
        assert.equal(error.message.split('. Received ')[1], expected.split('. Received ')[1]);
        return true;
      },
    );
  }
});
