'use strict';

// The stage runner of scripts/test-all.sh on a few stages of its own: a failure neither stops
// the run nor hides the totals, a stage that needs a failed one is skipped, not run, and the
// tests that node --test and ctest report are added up.
const test = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const STAGES = path.join(__dirname, '..', '..', 'scripts', 'stages.sh');

// Runs `body` after sourcing the runner under errexit, as test-all.sh does.
function runStages(t, body) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'test-stages-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  const script = `set -euo pipefail\nsource ${JSON.stringify(STAGES)}\n${body}\nstages_summary\n`;
  const run = spawnSync('bash', ['-c', script], {
    cwd: dir,
    encoding: 'utf8',
    env: { ...process.env, STAGE_LOGS: path.join(dir, 'logs') },
  });
  const summary = run.stdout.slice(run.stdout.lastIndexOf('=== summary')).split('\n').slice(1, -1);
  return { status: run.status, stdout: run.stdout, summary, dir };
}

test('every stage is reported, a failed build skips what needs it, and tests are counted', (t) => {
  const { status, stdout, summary, dir } = runStages(
    t,
    `
build() { echo compiling; false; echo "after a failed step"; }
stage build "a build" -- build
stage uses-build "tests of the build" --needs build -- touch ran
node_tests() { printf '# pass 3\\n# fail 1\\n# cancelled 1\\n# todo 2\\n'; return 1; }
stage node "node" -- node_tests
ctest_like() { printf '100%% tests passed, 0 tests failed out of 4\\n\\t  4 - b (Skipped)\\n'; }
stage ctest "C++ tests" -- ctest_like
stage format "a check" -- true`,
  );
  assert.equal(status, 1);
  assert.equal(fs.existsSync(path.join(dir, 'ran')), false);
  assert.match(stdout, /=== a build\ncompiling\n/);
  const log = (name) => path.join(dir, 'logs', name);
  assert.equal(fs.readFileSync(log('01-build.log'), 'utf8'), 'compiling\n');
  // The time a stage took is left out.
  const lines = summary.map((line) => line.replace(/^(\w+) +\d+:\d\d {2}/, '$1 '));
  assert.deepEqual(lines, [
    `FAIL a build (exit status 1; log: ${log('01-build.log')})`,
    'SKIP         tests of the build (needs "a build", which did not pass)',
    `FAIL node (exit status 1; tests: 3 passed, 2 failed, 2 skipped; log: ${log('03-node.log')})`,
    'PASS C++ tests (tests: 3 passed, 0 failed, 1 skipped)',
    'PASS a check',
    'overall: stages 2 passed, 2 failed, 1 skipped; tests 6 passed, 2 failed, 3 skipped',
  ]);
});

test('a run whose stages all pass exits with 0', (t) => {
  const { status, summary } = runStages(
    t,
    `
stage first "first" -- true
stage second "second" --needs first -- true`,
  );
  assert.equal(status, 0);
  assert.match(summary.at(-1), /^overall: stages 2 passed, 0 failed, 0 skipped; /);
});
