'use strict';

const assert = require('node:assert/strict');

// What the fake platform's ledger() reads once the code has released everything.
const NOTHING_OPEN = Object.freeze({
  sessions: 0,
  keys: 0,
  handles: 0,
  threads: 0,
  notifications: 0,
  heldNotifications: 0,
  securityHandles: 0,
  certificateHandles: 0,
});

function assertNothingOpen(fake, message) {
  assert.deepEqual(fake.ledger(), NOTHING_OPEN, message);
}

module.exports = { NOTHING_OPEN, assertNothingOpen };
