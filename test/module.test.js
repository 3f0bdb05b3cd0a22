'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const addon = require('./helpers/addon');

const FUNCTION_TABLE = [
  'GetOSLocale',
  'StartListeningForProxySettingsChanges',
  'StopListeningForProxySettingsChanges',
  'GenerateNegotiateToken',
  'ProxiesForURL',
  'LocalhostProxied',
  'SystemRootCA',
  'PacProxyStatus',
  'GetServerURLFromRules',
];

test('loading yields the nine unnamed functions in table order', () => {
  assert.deepEqual(Object.keys(addon), FUNCTION_TABLE);
  for (const name of FUNCTION_TABLE) {
    assert.equal(typeof addon[name], 'function', name);
    assert.equal(addon[name].name, '', name);
  }
});

const noop = () => {};
const CALLBACK = 'Expected a callback function';
const DESCRIPTOR = 'Expected a ProxyResolver descriptor';
const RULES = 'Expected semicolon or space delimited rule list and an input URL';
const ARRAY = 'Expected specified arg to be an array.';

// [label, function, arguments, message]
const ARGUMENT_ERRORS = [
  ['GetOSLocale()', 'GetOSLocale', [], CALLBACK],
  ['GetOSLocale(string)', 'GetOSLocale', ['cb'], CALLBACK],
  ['LocalhostProxied(42)', 'LocalhostProxied', [42], CALLBACK],
  ['PacProxyStatus(null)', 'PacProxyStatus', [null], CALLBACK],
  ['PacProxyStatus({}, cb): callback must come first', 'PacProxyStatus', [{}, noop], CALLBACK],
  ['StartListening()', 'StartListeningForProxySettingsChanges', [], CALLBACK],
  ['StartListening(object)', 'StartListeningForProxySettingsChanges', [{}], CALLBACK],
  ['ProxiesForURL(): descriptor comes first', 'ProxiesForURL', [], DESCRIPTOR],
  ['ProxiesForURL(null, cb)', 'ProxiesForURL', [null, noop], DESCRIPTOR],
  ['ProxiesForURL(function, cb)', 'ProxiesForURL', [noop, noop], DESCRIPTOR],
  ['ProxiesForURL(string, cb)', 'ProxiesForURL', ['http://h/', noop], DESCRIPTOR],
  ['ProxiesForURL({})', 'ProxiesForURL', [{}], CALLBACK],
  ['ProxiesForURL({}, 42)', 'ProxiesForURL', [{}, 42], CALLBACK],
  ['GenerateNegotiateToken(cb)', 'GenerateNegotiateToken', [noop], DESCRIPTOR],
  [
    'GenerateNegotiateToken(undefined, cb)',
    'GenerateNegotiateToken',
    [undefined, noop],
    DESCRIPTOR,
  ],
  ['GenerateNegotiateToken({})', 'GenerateNegotiateToken', [{}], CALLBACK],
  ['GenerateNegotiateToken([], "cb")', 'GenerateNegotiateToken', [[], 'cb'], CALLBACK],
  ['GetServerURLFromRules()', 'GetServerURLFromRules', [], RULES],
  ['GetServerURLFromRules(rules)', 'GetServerURLFromRules', ['p1:80'], RULES],
  ['SystemRootCA(string)', 'SystemRootCA', ['ROOT'], ARRAY],
  ['SystemRootCA(object)', 'SystemRootCA', [{ length: 0 }], ARRAY],
  ['SystemRootCA(null)', 'SystemRootCA', [null], ARRAY],
  ['SystemRootCA(undefined)', 'SystemRootCA', [undefined], ARRAY],
];

test('argument errors are TypeErrors with the fixed message and no code', async (t) => {
  for (const [label, name, args, message] of ARGUMENT_ERRORS) {
    await t.test(label, () => {
      let called = false;
      const spied = args.map((arg) =>
        typeof arg === 'function'
          ? () => {
              called = true;
            }
          : arg,
      );
      assert.throws(
        () => addon[name](...spied),
        (error) => {
          assert.equal(error.constructor, TypeError);
          assert.equal(error.message, message);
          assert.equal(Object.prototype.hasOwnProperty.call(error, 'code'), false);
          return true;
        },
      );
      assert.equal(called, false);
    });
  }
});

test('accepted argument shapes pass the argument tests', async (t) => {
  // Whatever the entry then does, it must not reject these shapes with an argument message.
  const ACCEPTED = [
    ['ProxiesForURL(array, cb)', 'ProxiesForURL', [[], noop]],
    ['ProxiesForURL({}, cb, extra)', 'ProxiesForURL', [{}, noop, 1]],
    ['GetOSLocale(cb, extra, extra)', 'GetOSLocale', [noop, 1, 2]],
    ['GenerateNegotiateToken({}, cb)', 'GenerateNegotiateToken', [{}, noop]],
    ['SystemRootCA(a, b): two arguments read no names', 'SystemRootCA', ['a', 'b']],
  ];
  const messages = new Set([CALLBACK, DESCRIPTOR, RULES, ARRAY]);
  for (const [label, name, args] of ACCEPTED) {
    await t.test(label, () => {
      try {
        addon[name](...args);
      } catch (error) {
        assert.equal(messages.has(error.message), false, `${label} threw ${error.message}`);
      }
    });
  }
});

test('StopListeningForProxySettingsChanges without a listener returns undefined', () => {
  assert.equal(addon.StopListeningForProxySettingsChanges(), undefined);
  assert.equal(addon.StopListeningForProxySettingsChanges('ignored'), undefined);
});
