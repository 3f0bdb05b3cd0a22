'use strict';

// npm install step: use a library that is already there (a prebuilt one, or an earlier build),
// and build from source only when there is none or the user asks for it.
const { spawnSync } = require('child_process');
const path = require('path');

const root = path.join(__dirname, '..');
const fromSource =
  process.env.npm_config_build_from_source === 'true' || process.argv.includes('--build-from-source');

function existingLibrary() {
  try {
    return require('node-gyp-build').path(root);
  } catch {
    return null;
  }
}

const found = fromSource ? null : existingLibrary();
if (found) {
  console.log(`proxy-resolver: using ${path.relative(root, found)}`);
  process.exit(0);
}

const cmakeJs = require.resolve('cmake-js/bin/cmake-js');
const result = spawnSync(process.execPath, [cmakeJs, 'compile'], { cwd: root, stdio: 'inherit' });
process.exit(result.status === null ? 1 : result.status);
