'use strict';

// The one hidden property of native additions, on every library: invisible to enumeration,
// fixed, and its certificate walk answers what SystemRootCA answers.
const test = require('node:test');
const assert = require('node:assert/strict');
const addon = require('./helpers/addon');
const { internalFunctionsKey, internalFunctions } = require('../lib/internal-functions');

const KEY = internalFunctionsKey(addon);

test('one symbol-keyed property, fixed and not enumerable, holds a frozen object', () => {
  assert.deepEqual(Object.getOwnPropertySymbols(addon).map(String), [
    'Symbol(proxy-resolver.native)',
  ]);
  assert.equal(Object.keys(addon).length, 9);
  const { enumerable, writable, configurable, value } = Object.getOwnPropertyDescriptor(addon, KEY);
  assert.deepEqual(
    { enumerable, writable, configurable },
    { enumerable: false, writable: false, configurable: false },
  );
  assert.ok(Object.isFrozen(value));
  assert.deepEqual(Object.keys(value), [
    'systemCertificates',
    'proxyConfiguration',
    'resolveProxy',
    'negotiateContext',
    'canonicalName',
    'subscribeToProxySettings',
    'unsubscribeFromProxySettings',
    'systemStoreNames',
    'referenceProxySettings',
  ]);
});

test('the background walk settles with the texts of SystemRootCA, duplicates and all', async () => {
  const { systemCertificates } = addon[KEY];
  // Under Wine the first walk of a process sees the stores before Wine has filled them all in;
  // the walks after it agree with each other.
  addon.SystemRootCA();
  for (const names of [[], ['ROOT', 'Root'], ['ROOT', 'Root', 'ROOT'], ['no such store']]) {
    const pending = systemCertificates(names);
    assert.ok(pending instanceof Promise);
    assert.deepEqual(await pending, addon.SystemRootCA(names), JSON.stringify(names));
  }
  assert.throws(() => systemCertificates(), {
    name: 'TypeError',
    message: 'Expected an array of store names',
  });
});

test('resolveProxy takes a URL string, answers entries with the bypass list to apply', async () => {
  const { resolveProxy } = addon[KEY];
  assert.throws(() => resolveProxy(new URL('http://h/')), {
    name: 'TypeError',
    message: 'Expected a URL string',
  });
  const answer = await resolveProxy('http://h/');
  assert.deepEqual(Object.keys(answer), ['entries', 'bypass', 'bypassSyntax']);
  assert.ok(
    answer.entries.length > 0 && answer.entries.every((entry) => typeof entry === 'string'),
  );
  assert.ok(['ProxyOverride', 'no_proxy'].includes(answer.bypassSyntax));
});

test('the subscription entries refuse what is not a callback or a subscription number', () => {
  const { subscribeToProxySettings, unsubscribeFromProxySettings, referenceProxySettings } =
    addon[KEY];
  assert.throws(() => subscribeToProxySettings(), {
    name: 'TypeError',
    message: 'Expected a callback function',
  });
  assert.throws(() => subscribeToProxySettings(42), {
    name: 'TypeError',
    message: 'Expected a callback function',
  });
  assert.throws(() => unsubscribeFromProxySettings('1'), {
    name: 'TypeError',
    message: 'Expected a subscription number',
  });
  // A subscription that is not (or no longer) there is ignored.
  assert.equal(unsubscribeFromProxySettings(123456789), undefined);
  const subscription = subscribeToProxySettings(() => {});
  assert.equal(typeof subscription, 'number');
  assert.throws(() => referenceProxySettings(subscription, 1), {
    name: 'TypeError',
    message: 'Expected a boolean',
  });
  assert.equal(referenceProxySettings(subscription, false), undefined);
  assert.equal(unsubscribeFromProxySettings(subscription), undefined);
  assert.equal(unsubscribeFromProxySettings(subscription), undefined);
  assert.equal(referenceProxySettings(subscription, true), undefined);
});

test('a library without the property is refused with a word to rebuild it', () => {
  assert.throws(() => internalFunctions({ ...addon }), {
    code: 'ERR_PROXY_RESOLVER_LIBRARY_OUTDATED',
    message: 'This proxy-resolver library has no native additions; rebuild it',
  });
});
