'use strict';
// Running a program where a shared library is missing: a mount namespace of its own (unshare -m,
// which needs root) in which an empty file is mounted over the library.
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');

const GIO = 'libgio-2.0.so.0';
const CURL = 'libcurl.so.4';
const GSSAPI = 'libgssapi_krb5.so.2';

// Where the dynamic loader finds `soname` (the 64-bit one), or null.
function libraryPath(soname) {
  const listed = spawnSync('ldconfig', ['-p'], { encoding: 'utf8' }).stdout || '';
  const line = listed
    .split('\n')
    .find((entry) => entry.includes(`${soname} (`) && entry.includes('x86-64'));
  return line ? fs.realpathSync(line.split('=>')[1].trim()) : null;
}

// The reason a test cannot hide `soname` here, else false.
function hidingSkipReason(soname = GIO) {
  if (process.getuid() !== 0) return 'needs root to make a mount namespace (unshare -m)';
  if (!libraryPath(soname)) return `${soname} is not installed here`;
  const probe = spawnSync('unshare', ['-m', 'true']);
  if (probe.error || probe.status !== 0) {
    return `unshare -m is not available: ${probe.stderr || probe.error}`;
  }
  return false;
}

// The command and arguments that run `args` with `soname` hidden; `folder` takes the empty file.
function withoutLibrary(soname, folder, args) {
  const empty = path.join(folder, 'empty.so');
  fs.writeFileSync(empty, '');
  const script = 'mount --bind "$1" "$2" && shift 2 && exec "$@"';
  const hidden = libraryPath(soname);
  return {
    command: 'unshare',
    args: ['-m', '--propagation', 'private', 'sh', '-c', script, 'sh', empty, hidden, ...args],
  };
}

const withoutLibgio = (folder, args) => withoutLibrary(GIO, folder, args);

module.exports = { CURL, GSSAPI, hidingSkipReason, withoutLibrary, withoutLibgio };
