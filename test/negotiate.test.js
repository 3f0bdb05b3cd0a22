'use strict';

// GenerateNegotiateToken on every library. Whether a token can be made depends on the machine's
// security setup, so these tests hold for a token and for an error alike.
const test = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('./helpers/spawn');
const path = require('node:path');
const addon = require('./helpers/addon');
const { requestToken, assertResultShape } = require('./helpers/negotiate');

test('the call returns undefined and the callback receives one result later', async () => {
  let returned;
  let synchronous = false;
  const outcome = new Promise((resolve) => {
    returned = addon.GenerateNegotiateToken({ spn: 'HTTP/proxy.example.com' }, (result) => {
      resolve(result);
    });
    synchronous = true;
  });
  assert.equal(returned, undefined);
  assert.ok(synchronous);
  assertResultShape(await outcome);
});

test('descriptor shapes that reach the security package', async (t) => {
  const CASES = [
    ['no spn at all', {}],
    ['an empty spn', { spn: '' }],
    ['an array as descriptor', []],
    [
      'explicit credentials',
      { spn: 'HTTP/proxy.example.com', username: 'alice', password: 'p', domain: 'EXAMPLE' },
    ],
    [
      'non-ASCII credentials',
      {
        spn: 'HTTP/proxy.example.com',
        username: 'j\u00fcrgen',
        password: 'p\u00e4ss\u20ac',
        domain: 'EXAMPLE',
      },
    ],
    ['non-string fields read as empty', { spn: 42, username: {}, password: null }],
  ];
  for (const [label, descriptor] of CASES) {
    await t.test(label, async () => {
      const { result, calls } = await requestToken(addon, descriptor);
      assert.equal(calls, 1);
      assertResultShape(result);
    });
  }
});

test('a throwing spn, username, password or domain getter throws and queues nothing', async (t) => {
  for (const field of ['spn', 'username', 'password', 'domain']) {
    await t.test(field, async () => {
      const descriptor = { spn: 'HTTP/proxy.example.com', username: 'alice' };
      Object.defineProperty(descriptor, field, {
        get() {
          throw new RangeError(`no ${field}`);
        },
      });
      let called = false;
      assert.throws(
        () =>
          addon.GenerateNegotiateToken(descriptor, () => {
            called = true;
          }),
        { name: 'RangeError', message: `no ${field}` },
      );
      // A request made afterwards completes; the refused one must still not have called back.
      await requestToken(addon, { spn: 'HTTP/proxy.example.com' });
      assert.equal(called, false);
    });
  }
});

test('requests outstanding at once each call back exactly once', async () => {
  const results = await Promise.all(
    Array.from({ length: 12 }, (_, i) =>
      requestToken(addon, { spn: `HTTP/proxy${i}.example.com`, username: i % 2 ? 'alice' : '' }),
    ),
  );
  for (const { result, calls } of results) {
    assert.equal(calls, 1);
    assertResultShape(result);
  }
});

test('a process that asked for a token exits by itself after its one callback', () => {
  const run = spawnSync(
    process.execPath,
    [
      path.join(__dirname, 'fixtures', 'negotiate-token.js'),
      JSON.stringify({ spn: 'HTTP/proxy.example.com' }),
    ],
    { encoding: 'utf8', timeout: 60000 },
  );
  assert.equal(run.status, 0, run.stderr);
  const printed = JSON.parse(run.stdout);
  assert.equal(printed.calls, 1);
  assert.deepEqual(printed.keys, ['data', 'error', 'more']);
});
