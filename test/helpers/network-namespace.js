'use strict';
// Whether a test can run a child in a network namespace of its own, which unshare(1) makes: the
// reason to skip when it cannot (it needs root; CI runs as root), else false.
const { spawnSync } = require('node:child_process');

function namespaceSkipReason() {
  if (process.getuid() !== 0) return 'needs root to make a network namespace (unshare -n)';
  const probe = spawnSync('unshare', ['-n', 'ip', 'link', 'set', 'lo', 'up']);
  if (probe.error || probe.status !== 0) {
    return `unshare -n is not available: ${probe.stderr || probe.error}`;
  }
  return false;
}

module.exports = { namespaceSkipReason };
