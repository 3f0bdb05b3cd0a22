'use strict';

// Scripted failures and changes of the listener through the fake platform.
const test = require('node:test');
const assert = require('node:assert/strict');
const addon = require('../helpers/addon');
const { assertNothingOpen } = require('../helpers/fake-platform');
const { recorder, settle, runChild } = require('../helpers/listener');

const fake = addon.FakePlatform;
const start = addon.StartListeningForProxySettingsChanges;
const stop = addon.StopListeningForProxySettingsChanges;
const FAILED = 'Thread creation failed. Proxy settings changed listener disabled';

// Waits until a watch thread has armed its notification, then changes.
async function changeOnceArmed(change) {
  for (let tries = 0; !change(); tries += 1) {
    if (tries > 2000) throw new Error('no notification was armed');
    await settle(1);
  }
}

test.beforeEach(() => {
  fake.resetFakes();
});
test.afterEach(() => stop());

test('changes from both watchers reach the callback of the start', async () => {
  const f = recorder();
  const g = recorder();
  start(f.callback);
  start(g.callback);
  await changeOnceArmed(fake.changeRegistry);
  await changeOnceArmed(fake.changeAddresses);
  await f.waitFor(3);
  stop();
  await settle();
  assert.deepEqual(f.calls.slice(1).sort(), [['changed'], ['changed']]);
  assert.deepEqual(g.calls, []);
  assertNothingOpen(fake);
});

test('a failed start reports once, leaves nothing open, and a later start works', async (t) => {
  // The first thread made is the registry watch's, the second the address watch's.
  for (const [label, successesFirst] of [
    ['registry thread', 0],
    ['address thread', 1],
  ]) {
    await t.test(label, async () => {
      for (let i = 0; i < successesFirst; i += 1) fake.scriptSuccess('CreateThread');
      fake.scriptCall('CreateThread');
      const failed = recorder();
      assert.equal(start(failed.callback), undefined);
      await failed.waitFor(1);
      assertNothingOpen(fake);
      stop();
      const later = recorder();
      start(later.callback);
      await changeOnceArmed(fake.changeRegistry);
      await later.waitFor(1);
      stop();
      await settle();
      assert.deepEqual(failed.calls, [[FAILED]]);
      assert.deepEqual(later.calls, [['changed']]);
    });
  }
});

test('watch errors reach the callback as one string each', async (t) => {
  const CASES = [
    ['RegOpenKeyEx', 2, 0, 'Error in RegOpenKeyEx2'],
    ['RegNotifyChangeKeyValue', 87, 0, 'Error in RegNotifyChangeKeyValue87'],
  ];
  for (const [call, result, lastError, text] of CASES) {
    await t.test(text, async () => {
      fake.scriptCall(call, result, lastError);
      const run = recorder();
      start(run.callback);
      await run.waitFor(1);
      stop();
      assert.deepEqual(run.calls, [[text]]);
    });
  }
});

test('an address notification that cannot be armed prints a line and reports nothing', async () => {
  fake.scriptCall('NotifyAddrChange', 50, 10050);
  const run = recorder();
  start(run.callback);
  await changeOnceArmed(fake.changeRegistry);
  await run.waitFor(1);
  stop();
  assert.deepEqual(run.calls, [['changed']]);
  assert.deepEqual(fake.takeDiagnostics(), [
    { stream: 'stdout', text: 'NotifyAddrChange error...10050\n' },
  ]);
});

test('a process whose start failed exits by itself', async () => {
  const run = await runChild('failed-start');
  assert.equal(run.timedOut, false, 'the child did not exit by itself');
  assert.equal(run.code, 0, run.stderr);
  assert.deepEqual(run.lines, [[FAILED]]);
});

test('1,000 start/stop cycles leave no thread, handle or notification open', () => {
  for (let cycle = 0; cycle < 1000; cycle += 1) {
    start(() => {});
    stop();
  }
  assertNothingOpen(fake);
});
