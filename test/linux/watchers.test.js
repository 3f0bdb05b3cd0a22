'use strict';

// Watchers on the Linux library hear address changes made in a network namespace of their own.
const test = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const { runChild } = require('../helpers/listener');

// unshare(1) makes the namespace: needs root (CI runs as root).
function namespaceSkipReason() {
  if (process.getuid() !== 0) return 'needs root to make a network namespace (unshare -n)';
  const probe = spawnSync('unshare', ['-n', 'ip', 'link', 'set', 'lo', 'up']);
  if (probe.error || probe.status !== 0)
    return `unshare -n is not available: ${probe.stderr || probe.error}`;
  return false;
}

const inNamespace = {
  command: 'unshare',
  prefixArgs: ['-n', process.execPath],
  fixture: 'watchers-child.js',
  args: ['address'],
  ms: 20000,
};

test('watchers here and in workers hear an address change', {
  skip: namespaceSkipReason(),
}, async (t) => {
  // [scenario, what it prints]
  const CASES = [
    ['everyone-hears', { firstAfterClose: 0, workerExit: 0 }],
    ['worker-ends-while-watching', { workerExit: 3 }],
  ];
  for (const [scenario, expected] of CASES) {
    await t.test(scenario, async () => {
      const run = await runChild(scenario, inNamespace);
      assert.equal(
        run.timedOut,
        false,
        `the child did not exit by itself: ${run.stdout}${run.stderr}`,
      );
      assert.equal(run.code, 0, run.stderr);
      assert.deepEqual(run.lines, [expected]);
    });
  }
});
