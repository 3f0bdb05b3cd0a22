'use strict';

// The Windows run's reading of its own TAP output: a file whose process the runner could not
// start is run again, and the totals count it once, as it ran.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { toWindowsPath } = require('../../scripts/wine-env');
const { notStarted, combinedTotals } = require('../../scripts/wine-test-output');

const tapName = (file) => toWindowsPath(file).replaceAll('\\', '\\\\');
const totals = (pass, fail) =>
  `# tests ${pass + fail}\n# suites 0\n# pass ${pass}\n# fail ${fail}\n# cancelled 0\n` +
  '# skipped 0\n# todo 0\n# duration_ms 12.5\n';
const unstarted = (n, file) =>
  `# Subtest: ${tapName(file)}\nnot ok ${n} - ${tapName(file)}\n  ---\n  duration_ms: 16.0\n` +
  `  location: '${tapName(file)}:1:1'\n  failureType: 'testCodeFailure'\n` +
  "  error: 'spawn UNKNOWN'\n  code: 'UNKNOWN'\n  ...\n";
const failed = (n, file) =>
  `# Subtest: a test of ${file}\nnot ok ${n} - a test\n  ---\n  error: 'spawn UNKNOWN'\n  ...\n`;

test('files that never started are found, and the totals of the runs add up as one run', () => {
  const files = ['/w/test/a.test.js', '/w/test/b.test.js', '/w/test/c.test.js'];
  // b never started; in c a test of its own failed with the same text, which is no start failure.
  const first = `ok 1 - a\n${unstarted(2, files[1])}${failed(3, files[2])}${totals(40, 2)}`;
  assert.deepEqual(notStarted(first, files), [files[1]]);
  const second = `ok 1 - b\n${totals(7, 0)}`;
  assert.deepEqual(notStarted(second, [files[1]]), []);
  assert.deepEqual(combinedTotals([first, second], [1]), {
    tests: 48,
    suites: 0,
    pass: 47,
    fail: 1,
    cancelled: 0,
    skipped: 0,
    todo: 0,
  });
  // A last run that still could not start the file leaves it counted as failed.
  assert.equal(combinedTotals([first, unstarted(1, files[1]) + totals(0, 1)], [1]).fail, 2);
});
