'use strict';

// Watchers on the Windows library hear registry changes made through reg.exe.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { runChild } = require('../helpers/listener');
const { windowsOnly } = require('../helpers/windows-registry');

test('two watchers here and one in a worker hear a change under Internet Settings', {
  skip: windowsOnly,
}, async () => {
  const run = await runChild('everyone-hears', {
    fixture: 'watchers-child.js',
    args: ['registry'],
    ms: 60000,
  });
  assert.equal(run.timedOut, false, `the child did not exit by itself: ${run.stdout}${run.stderr}`);
  assert.equal(run.code, 0, run.stderr);
  assert.deepEqual(run.lines, [{ firstAfterClose: 0, workerExit: 0 }]);
});
