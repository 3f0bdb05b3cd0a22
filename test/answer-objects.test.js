'use strict';

// The answers of GetServerURLFromRules and GenerateNegotiateToken are made as object literals
// make them: their properties are defined on the new object itself, so setters that a program
// (or a polluted dependency) put on Object.prototype neither run nor take the values away.
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { spawnSync } = require('./helpers/spawn');

test("setters on Object.prototype neither run nor keep the answers' own properties away", () => {
  // In a child process, so that the prototype of this one stays clean.
  const fixture = path.join(__dirname, 'fixtures', 'polluted-prototype.js');
  const run = spawnSync(process.execPath, [fixture], { encoding: 'utf8', timeout: 60000 });
  assert.equal(run.status, 0, run.stderr);
  assert.deepEqual(JSON.parse(run.stdout), {
    ran: [],
    rules: { error: 'string', value: 'string' },
    token: { data: 'string', error: 'string', more: 'boolean' },
  });
});
