'use strict';
// Running a program where libgio is missing: a mount namespace of its own (unshare -m, which
// needs root) in which an empty file is mounted over the library.
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');

function gioPath() {
  const listed = spawnSync('ldconfig', ['-p'], { encoding: 'utf8' }).stdout || '';
  const line = listed
    .split('\n')
    .find((entry) => entry.includes('libgio-2.0.so.0 (') && entry.includes('x86-64'));
  return line ? fs.realpathSync(line.split('=>')[1].trim()) : null;
}

// The reason a test cannot hide libgio here, else false.
function hidingSkipReason() {
  if (process.getuid() !== 0) return 'needs root to make a mount namespace (unshare -m)';
  if (!gioPath()) return 'libgio-2.0.so.0 is not installed here';
  return false;
}

// The command and arguments that run `args` with libgio hidden; `folder` takes the empty file.
function withoutLibgio(folder, args) {
  const empty = path.join(folder, 'empty.so');
  fs.writeFileSync(empty, '');
  const script = 'mount --bind "$1" "$2" && shift 2 && exec "$@"';
  return {
    command: 'unshare',
    args: ['-m', '--propagation', 'private', 'sh', '-c', script, 'sh', empty, gioPath(), ...args],
  };
}

module.exports = { hidingSkipReason, withoutLibgio };
