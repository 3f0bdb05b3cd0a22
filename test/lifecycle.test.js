'use strict';

// Work in flight when environments end, and callbacks that throw, on every library. Each case
// runs in a child process of its own (test/fixtures/lifecycle-child.js).
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { spawnSync } = require('./helpers/spawn');

const FIXTURE = path.join(__dirname, 'fixtures', 'lifecycle-child.js');

// The bound is generous, only against a hang.
const runChild = (...args) =>
  spawnSync(process.execPath, [FIXTURE, ...args], { encoding: 'utf8', timeout: 60000 });

test('workers alone loading the library end with requests and listener running; it reloads', () => {
  // Six batches of four: each batch loads the library after every earlier worker has ended.
  for (let run = 0; run < 3; run += 1) {
    const child = runChild('workers-load-alone', '6');
    assert.equal(child.signal, null, child.stderr);
    assert.equal(child.status, 0, child.stderr);
    assert.deepEqual(JSON.parse(child.stdout), { exits: [0], workers: 25, answered: 1 });
  }
});

test('a callback that throws reaches the process as an uncaught exception', async (t) => {
  const CALLBACKS = [
    'listener',
    'GenerateNegotiateToken',
    'ProxiesForURL',
    'GetOSLocale',
    'LocalhostProxied',
    'PacProxyStatus',
  ];
  for (const which of CALLBACKS) {
    await t.test(which, () => {
      const message = `thrown by the ${which} callback`;
      // The handler also calls into the module: nothing of the exception is left pending.
      const handled = runChild('callback-throws', which, 'handled');
      assert.equal(handled.status, 0, handled.stderr);
      assert.deepEqual(JSON.parse(handled.stdout), { caught: message });

      const unhandled = runChild('callback-throws', which);
      assert.equal(unhandled.status, 1, unhandled.stderr);
      assert.match(unhandled.stderr, new RegExp(`Error: ${message}\\r?\\n\\s+at `));
      assert.doesNotMatch(unhandled.stderr, /DEP0168/);
    });
  }
});
