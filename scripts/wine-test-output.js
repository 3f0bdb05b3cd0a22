'use strict';
// What a node --test run under Wine reported, read from its TAP output: the files whose process
// never started, and the totals of several runs as one run's.
const { toWindowsPath } = require('./wine-env');

// A file whose process never started: the runner reports it as one failed test of the file.
const START_FAILURE = /^not ok \d+ - (.+)\n {2}---\n(?: {2}.*\n)*? {2}error: 'spawn UNKNOWN'\n/gm;
// The totals node --test's TAP reporter ends with.
const TOTALS = /^# (tests|suites|pass|fail|cancelled|skipped|todo|duration_ms) ([\d.]+)\n/gm;

// The files of `files` that a run's output reports as never started.
function notStarted(output, files) {
  const named = new Set([...output.matchAll(START_FAILURE)].map((match) => match[1]));
  // TAP escapes the backslashes of a name.
  return files.filter((file) => named.has(toWindowsPath(file).replaceAll('\\', '\\\\')));
}

// The runs' totals as one run's, where reran[i] is how many files of run i that never started
// ran again in a later run: each counts once, as it ran.
function combinedTotals(outputs, reran) {
  const totals = { tests: 0, suites: 0, pass: 0, fail: 0, cancelled: 0, skipped: 0, todo: 0 };
  outputs.forEach((output, index) => {
    for (const [, name, count] of output.matchAll(TOTALS)) {
      if (name in totals) totals[name] += Number(count);
    }
    totals.tests -= reran[index] ?? 0;
    totals.fail -= reran[index] ?? 0;
  });
  return totals;
}

module.exports = { TOTALS, notStarted, combinedTotals };
