'use strict';

// Node-API is delay-loaded from "node.exe"; hosts with another executable name (Electron) must
// load the library too, with the symbols of their own executable.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('../helpers/spawn');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { windowsOnly } = require('../helpers/windows-registry');

test('the library loads in a host executable not named node.exe', { skip: windowsOnly }, (t) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'renamed-host-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  const host = path.join(dir, 'electron.exe');
  fs.copyFileSync(process.execPath, host);

  const script =
    'const m = require(process.env.PROXY_RESOLVER_ADDON);' +
    "console.log(JSON.stringify(m.GetServerURLFromRules('p1:80', 'http://h/')));";
  const run = spawnSync(host, ['-e', script], { encoding: 'utf8', env: process.env });
  assert.equal(run.status, 0, run.stderr);
  assert.deepEqual(JSON.parse(run.stdout), { error: '', value: 'p1:80' });
});
