'use strict';

// The npm package as a new user receives it: `npm pack` (its prepack step included) run in a
// clean copy of this checkout, with no node_modules and no build folders. Packing builds both
// libraries, so the tarball is kept under the temporary folder, named by a hash of the files
// packed from: the Linux and the Wine install tests share one packing per change of the sources.
const { spawnSync } = require('node:child_process');
const crypto = require('node:crypto');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const root = path.join(__dirname, '..', '..');

function mustRun(command, args, options) {
  const run = spawnSync(command, args, { encoding: 'utf8', ...options });
  if (run.status !== 0) {
    throw new Error(
      `${command} ${args.join(' ')} failed (${run.status ?? run.signal}):\n` +
        `${run.stdout}${run.stderr}`,
    );
  }
  return run.stdout;
}

// What a clone holds: tracked files and files not yet committed, but nothing git ignores.
function checkoutFiles() {
  const listed = mustRun('git', ['ls-files', '-z', '--cached', '--others', '--exclude-standard'], {
    cwd: root,
  });
  return [...new Set(listed.split('\0').filter(Boolean))]
    .filter((file) => fs.existsSync(path.join(root, file)))
    .sort();
}

function sourceHash(files) {
  const hash = crypto.createHash('sha256');
  for (const file of files)
    hash
      .update(file)
      .update('\0')
      .update(fs.readFileSync(path.join(root, file)))
      .update('\0');
  return hash.digest('hex').slice(0, 16);
}

const PREFIX = 'proxy-resolver-packed-';
const DAY_MS = 24 * 60 * 60 * 1000;

// Packings of sources long since changed; a day old, so no run still uses them.
function removeStalePackings() {
  for (const name of fs.readdirSync(os.tmpdir()).filter((entry) => entry.startsWith(PREFIX))) {
    const dir = path.join(os.tmpdir(), name);
    if (Date.now() - fs.statSync(dir).mtimeMs > DAY_MS)
      fs.rmSync(dir, { recursive: true, force: true });
  }
}

// The tarball's path, packing first when these sources were not packed yet.
function packedPackage() {
  const files = checkoutFiles();
  const dir = path.join(os.tmpdir(), `${PREFIX}${sourceHash(files)}`);
  const tarball = path.join(dir, 'proxy-resolver.tgz');
  if (fs.existsSync(tarball)) return tarball;
  removeStalePackings();

  const work = fs.mkdtempSync(`${dir}.partial-`);
  const checkout = path.join(work, 'checkout');
  for (const file of files) {
    fs.mkdirSync(path.dirname(path.join(checkout, file)), { recursive: true });
    fs.copyFileSync(path.join(root, file), path.join(checkout, file));
  }
  const env = {
    ...process.env,
    CMAKE_BUILD_PARALLEL_LEVEL: process.env.CMAKE_BUILD_PARALLEL_LEVEL || '8',
  };
  mustRun('npm', ['pack', '--pack-destination', work], { cwd: checkout, env });
  const packed = fs.readdirSync(work).find((file) => file.endsWith('.tgz'));
  fs.renameSync(path.join(work, packed), path.join(work, 'proxy-resolver.tgz'));
  fs.rmSync(checkout, { recursive: true, force: true });
  try {
    fs.renameSync(work, dir);
  } catch (error) {
    // Another run packed the same sources meanwhile: its tarball serves as well.
    if (!fs.existsSync(tarball)) throw error;
    fs.rmSync(work, { recursive: true, force: true });
  }
  return tarball;
}

module.exports = { packedPackage };
