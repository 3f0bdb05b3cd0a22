'use strict';

// Watchers on the fake platform: changes and failures reach every watcher, environments come and
// go, and the listener runs exactly while some watcher is open (the fake's ledger shows it).
const test = require('node:test');
const assert = require('node:assert/strict');
const addon = require('../helpers/addon');
const { createPromiseApi } = require('../../lib/create-promise-api');
const { NOTHING_OPEN, assertNothingOpen } = require('../helpers/fake-platform');
const { recorder, settle, runChild } = require('../helpers/listener');

const fake = addon.FakePlatform;
const { watchProxySettings } = createPromiseApi(addon);
const fixture = 'watchers-child.js';

// Waits until a watch thread has armed its notification, then changes.
async function changeOnceArmed(change) {
  for (let tries = 0; !change(); tries += 1) {
    if (tries > 2000) throw new Error('no notification was armed');
    await settle(1);
  }
}

test.beforeEach(() => fake.resetFakes());

test('two watchers here, one in a worker hear a change; the last closed stops it', async () => {
  const run = await runChild('everyone-hears', { fixture, args: ['fake'] });
  assert.equal(run.timedOut, false, `the child did not exit by itself: ${run.stdout}${run.stderr}`);
  assert.equal(run.code, 0, run.stderr);
  assert.deepEqual(run.lines, [{ firstAfterClose: 0, workerExit: 0, ledger: NOTHING_OPEN }]);
});

test('a worker that ends while it watches leaves the other watchers hearing', async () => {
  const run = await runChild('worker-ends-while-watching', { fixture, args: ['fake'] });
  assert.equal(run.code, 0, run.stderr);
  assert.deepEqual(run.lines, [{ workerExit: 3, ledger: NOTHING_OPEN }]);
});

test('a watcher that throws stops no one, and its exception reaches the process', async (t) => {
  await t.test('with an uncaughtException listener', async () => {
    const run = await runChild('a-watcher-throws', { fixture, args: ['fake', 'handled'] });
    assert.equal(run.code, 0, run.stderr);
    const [{ caught, heard }] = run.lines;
    assert.ok(heard.other >= 2);
    assert.equal(heard.thrower, heard.other);
    assert.deepEqual(caught, Array(heard.thrower).fill('thrown by a watcher'));
  });
  await t.test('without one', async () => {
    const run = await runChild('a-watcher-throws', { fixture, args: ['fake'] });
    assert.equal(run.code, 1);
    assert.match(run.stderr, /Error: thrown by a watcher\r?\n\s+at /);
  });
});

test('failures of the listener reach each watcher as an Error; watchers stay open', async (t) => {
  // [script, text]
  const CASES = [
    [() => fake.scriptCall('RegOpenKeyEx', 2, 0), 'Error in RegOpenKeyEx2'],
    [() => fake.scriptCall('RegNotifyChangeKeyValue', 87, 0), 'Error in RegNotifyChangeKeyValue87'],
    [
      () => fake.scriptCall('CreateThread'),
      'Thread creation failed. Proxy settings changed listener disabled',
    ],
  ];
  for (const [script, text] of CASES) {
    await t.test(text, async () => {
      script();
      const [first, second] = [recorder(), recorder()];
      const watchers = [first, second].map((run) =>
        watchProxySettings(() => run.callback('changed'), { onError: run.callback }),
      );
      await Promise.all([first.waitFor(1), second.waitFor(1)]);
      for (const { calls } of [first, second]) {
        assert.equal(calls.length, 1);
        assert.ok(calls[0][0] instanceof Error);
        assert.equal(calls[0][0].message, text);
      }
      for (const watcher of watchers) watcher.close();
      assertNothingOpen(fake);
    });
  }
});

test('without onError a failure of the listener becomes a process warning', async () => {
  fake.scriptCall('RegOpenKeyEx', 2, 0);
  const warned = new Promise((resolve) => process.once('warning', resolve));
  const watcher = watchProxySettings(() => {});
  const warning = await warned;
  watcher.close();
  assert.deepEqual(
    [warning.name, warning.message],
    ['ProxySettingsWatcherWarning', 'Error in RegOpenKeyEx2'],
  );
});

test('after a failed start, a watcher once all have closed starts the listener again', async () => {
  // The failure is still queued when the first watcher closes: it reaches no one, the later
  // watcher included.
  fake.scriptCall('CreateThread');
  const failed = recorder();
  watchProxySettings(() => {}, { onError: failed.callback }).close();
  const [later, laterErrors] = [recorder(), recorder()];
  const watcher = watchProxySettings(later.callback, { onError: laterErrors.callback });
  await changeOnceArmed(fake.changeRegistry);
  await later.waitFor(1);
  watcher.close();
  assert.deepEqual(failed.calls, []);
  assert.deepEqual(laterErrors.calls, []);
  assert.deepEqual(later.calls, [[]]);
  assertNothingOpen(fake);
});

test('a watcher closed by another in the same round hears nothing more', async () => {
  const late = recorder();
  let lateWatcher = null;
  const closer = watchProxySettings(() => lateWatcher.close());
  lateWatcher = watchProxySettings(late.callback);
  const witness = recorder();
  const witnessWatcher = watchProxySettings(witness.callback);
  await changeOnceArmed(fake.changeRegistry);
  await witness.waitFor(1);
  closer.close();
  witnessWatcher.close();
  assert.deepEqual(late.calls, []);
});

test('a refused call starts nothing', () => {
  assert.throws(() => watchProxySettings(() => {}, { onError: 'no' }), TypeError);
  assertNothingOpen(fake);
});
