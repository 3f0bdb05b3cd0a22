'use strict';

// The Linux library's listener: address changes through netlink, and what 1,000 runs leave.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const addon = require('../helpers/addon');
const { settle, runChild } = require('../helpers/listener');
const { namespaceSkipReason } = require('../helpers/network-namespace');

test('an address added inside the namespace yields "changed"', {
  skip: namespaceSkipReason(),
}, async () => {
  const run = await runChild('address-change', {
    command: 'unshare',
    prefixArgs: ['-n', process.execPath],
  });
  assert.equal(run.timedOut, false, `no change was reported: ${run.stdout}${run.stderr}`);
  assert.equal(run.code, 0, run.stderr);
  assert.deepEqual(run.lines[0], ['changed']);
});

const count = (dir) => fs.readdirSync(dir).length;

// Threads leave /proc/self/task a moment after they have ended; wait for that (bounded).
async function settledTaskCount(expected) {
  for (let tries = 0; tries < 200 && count('/proc/self/task') > expected; tries += 1)
    await settle(10);
  return count('/proc/self/task');
}

test('1,000 start/stop cycles leave no descriptor or thread behind', async () => {
  addon.StartListeningForProxySettingsChanges(() => {});
  addon.StopListeningForProxySettingsChanges();
  const fds = count('/proc/self/fd');
  const tasks = await settledTaskCount(Infinity);
  for (let cycle = 0; cycle < 1000; cycle += 1) {
    addon.StartListeningForProxySettingsChanges(() => {});
    addon.StopListeningForProxySettingsChanges();
  }
  assert.equal(count('/proc/self/fd'), fds);
  // A watch thread reports its end just before the system removes it, so the count taken before
  // the cycles may still include one of the first run's threads: no growth is what matters.
  const after = await settledTaskCount(tasks);
  assert.ok(after <= tasks, `${after} threads after the cycles, ${tasks} before`);
});
