'use strict';

// The listener's lifecycle as every library shows it: on Linux the settings watch stays quiet
// and addresses rarely change, in the fake nothing changes unless scripted, and under Wine no
// address change can happen; so only start, stop and the start's own messages are asserted.
const test = require('node:test');
const assert = require('node:assert/strict');
const addon = require('./helpers/addon');
const { recorder, settle, runChild } = require('./helpers/listener');

const start = addon.StartListeningForProxySettingsChanges;
const stop = addon.StopListeningForProxySettingsChanges;
const DUPLICATE = 'Duplicate Call. Updating callback to the new version';

test.afterEach(() => stop());

test('a second start tells the stored callback, after the call has returned', async () => {
  const f = recorder();
  const g = recorder();
  const h = recorder();
  assert.equal(start(f.callback), undefined);
  assert.equal(start(g.callback), undefined);
  assert.deepEqual(f.calls, [], 'delivered on the JavaScript thread, later');
  await f.waitFor(1);
  assert.equal(start(h.callback), undefined);
  await g.waitFor(1);
  stop();
  await settle();
  assert.deepEqual(f.calls, [[DUPLICATE]]);
  assert.deepEqual(g.calls, [[DUPLICATE]]);
  assert.deepEqual(h.calls, []);
});

test('start and stop in any order return undefined and never report an error', async () => {
  const [first, second, third, fourth] = [recorder(), recorder(), recorder(), recorder()];
  assert.equal(stop(), undefined, 'stop without a start');
  assert.equal(start(first.callback), undefined);
  assert.equal(stop(), undefined);
  assert.equal(stop(), undefined, 'stop after a stop');
  assert.equal(start(second.callback), undefined, 'start after a stop');
  assert.equal(start(third.callback), undefined, 'start while listening');
  assert.equal(stop(), undefined);
  assert.equal(start(fourth.callback), undefined, 'start after a duplicate and a stop');
  assert.equal(stop(), undefined);
  await second.waitFor(1);
  await settle();
  // A change may be seen at any moment, so "changed" is allowed anywhere; every other call is
  // exactly the duplicate message the second start's callback receives.
  const heard = (run) => run.calls.filter((args) => !(args.length === 1 && args[0] === 'changed'));
  assert.deepEqual([first, second, third, fourth].map(heard), [[], [[DUPLICATE]], [], []]);
});

test('the callback runs with this undefined', async () => {
  let receiver = null;
  start(function first() {
    receiver = this;
  });
  start(() => {});
  await settle();
  assert.equal(receiver, undefined);
});

test('a process that starts and stops the listener, or exits listening, ends', async (t) => {
  for (const scenario of ['start-stop', 'duplicate-then-stop', 'exit-while-listening']) {
    await t.test(scenario, async () => {
      const run = await runChild(scenario);
      assert.equal(run.timedOut, false, 'the child did not exit by itself');
      assert.equal(run.code, 0, run.stderr);
    });
  }
});

test('a process that listens stays alive', async () => {
  const run = await runChild('start-only', { ms: 1500 });
  assert.equal(run.timedOut, true, `exited with ${run.code}: ${run.stderr}`);
  assert.deepEqual(run.lines, ['listening']);
});

test('workers start and stop, a worker may end listening, the process still exits', async () => {
  const run = await runChild('workers');
  assert.equal(run.timedOut, false, 'the child did not exit by itself');
  assert.equal(run.code, 0, run.stderr);
  assert.deepEqual(run.lines, [[DUPLICATE], ['worker exit', 0], ['worker exit', 7], ['main done']]);
});
