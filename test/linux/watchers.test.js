'use strict';

// Watchers on the Linux library hear address changes made in a network namespace of their own.
const test = require('node:test');
const assert = require('node:assert/strict');
const { runChild } = require('../helpers/listener');
const { namespaceSkipReason } = require('../helpers/network-namespace');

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
