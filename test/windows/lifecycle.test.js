'use strict';

// The listener shared by a worker, with registry changes made through reg.exe.
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { spawnSync } = require('../helpers/spawn');
const { windowsOnly, INTERNET_SETTINGS, deleteRegValue } = require('../helpers/windows-registry');

const FIXTURE = path.join(__dirname, '..', 'fixtures', 'lifecycle-child.js');
const DUPLICATE = 'Duplicate Call. Updating callback to the new version';

test('a worker that starts the listener again and ends leaves it reporting to the first start', {
  skip: windowsOnly,
}, (t) => {
  t.after(() => deleteRegValue(INTERNET_SETTINGS, 'LifecycleProbe'));
  // The bound is generous, only against a hang.
  const run = spawnSync(process.execPath, [FIXTURE, 'listener-across-environments', 'registry'], {
    encoding: 'utf8',
    timeout: 60000,
  });
  assert.equal(run.status, 0, run.stderr);
  assert.deepEqual(JSON.parse(run.stdout), { f: [DUPLICATE, 'changed'], g: [], h: [] });
});
