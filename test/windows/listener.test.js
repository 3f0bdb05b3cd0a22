'use strict';

// The listener against the real Windows services: registry changes made from outside through
// reg.exe, and close events that another process cannot reach.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { spawnStarted } = require('../helpers/spawn');
const fs = require('node:fs');
const path = require('node:path');
const addon = require('../helpers/addon');
const { recorder, settle, runChild } = require('../helpers/listener');
const {
  windowsOnly,
  INTERNET_SETTINGS,
  setRegValue,
  deleteRegValue,
  deleteRegKey,
} = require('../helpers/windows-registry');

const start = addon.StartListeningForProxySettingsChanges;
const stop = addon.StopListeningForProxySettingsChanges;
const PROBE_KEY = `${INTERNET_SETTINGS}\\ListenerProbe`;

test.afterEach(() => stop());

// The watch arms its notification on its own thread, and rewriting a value with the same data
// need not notify: write new data until the callback has heard of it.
async function changeUntilReported(run, change, ms = 10000) {
  const before = run.calls.length;
  for (let n = 1; run.calls.length === before; n += 1) {
    if (n * 100 > ms) throw new Error('no change was reported');
    change(`probe-${process.pid}-${n}`);
    await settle(100);
  }
  return run.calls.slice(before);
}

const changeValue = (data) => setRegValue(INTERNET_SETTINGS, 'ListenerProbe', 'REG_SZ', data);
const changeSubkey = (data) => setRegValue(PROBE_KEY, 'Probe', 'REG_SZ', data);

test('changes under Internet Settings yield "changed"', { skip: windowsOnly }, async (t) => {
  t.after(() => {
    deleteRegValue(INTERNET_SETTINGS, 'ListenerProbe');
    deleteRegKey(PROBE_KEY);
  });
  for (const [label, change] of [
    ['a value', changeValue],
    ['a value in a sub-key', changeSubkey],
  ]) {
    await t.test(label, async () => {
      const run = recorder();
      start(run.callback);
      const reported = await changeUntilReported(run, change);
      stop();
      assert.deepEqual(reported[0], ['changed']);
      for (const args of run.calls) assert.deepEqual(args, ['changed']);
    });
  }
});

test('stopping while nothing changes yields nothing, also on standard output', {
  skip: windowsOnly,
}, async () => {
  const run = await runChild('listen-quietly');
  assert.equal(run.timedOut, false, 'the child did not exit by itself');
  assert.equal(run.code, 0, run.stderr);
  assert.equal(run.stdout, '');
});

// The cross build leaves it in build-win32/; an MSVC build on Windows in build/Release/.
const HELPER = [
  path.join(__dirname, '..', '..', 'build-win32', 'signal_named_events.exe'),
  path.join(__dirname, '..', '..', 'build', 'Release', 'signal_named_events.exe'),
].find((file) => fs.existsSync(file));

// Starts the helper that signals the old event names and holds them; resolves once signalled.
async function signalOldNames(t) {
  const helper = await spawnStarted(HELPER, ['20000'], { stdio: ['ignore', 'pipe', 'pipe'] });
  t.after(() => helper.kill());
  return new Promise((resolve, reject) => {
    let output = '';
    helper.stdout.on('data', (chunk) => {
      output += chunk;
      if (output.includes('signalled')) resolve();
    });
    helper.stderr.on('data', (chunk) => {
      output += chunk;
    });
    helper.on('error', reject);
    helper.on('exit', (code) => reject(new Error(`helper exited with ${code}: ${output}`)));
  });
}

test('another process signalling events by the old names cannot stop or break the listener', {
  skip: windowsOnly || (!fs.existsSync(HELPER) && `${HELPER} is not built (npm run build:windows)`),
}, async (t) => {
  t.after(() => deleteRegValue(INTERNET_SETTINGS, 'ListenerProbe'));
  const running = recorder();
  start(running.callback);
  await signalOldNames(t);
  assert.deepEqual((await changeUntilReported(running, changeValue))[0], ['changed']);
  stop();

  // A run started while the other process still holds the signalled events works as well.
  const later = recorder();
  start(later.callback);
  assert.deepEqual((await changeUntilReported(later, changeValue))[0], ['changed']);
});
