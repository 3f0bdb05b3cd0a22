'use strict';

// npm install step: use this platform's library when it is there (prebuilt, or an earlier
// build), found as the entry point finds it; build from source only when there is none or the
// user asks for it.
const { spawnSync } = require('child_process');
const path = require('path');
const { findLibrary } = require('../lib/native-library');

const root = path.join(__dirname, '..');
const fromSource =
  process.env.npm_config_build_from_source === 'true' || process.argv.includes('--build-from-source');

function existingLibrary() {
  try {
    return findLibrary(root);
  } catch {
    return null;
  }
}

const found = fromSource ? null : existingLibrary();
if (found) {
  console.log(`proxy-resolver: using ${path.relative(root, found)}`);
  process.exit(0);
}

// The build tools are optional peer dependencies: users of a prebuilt library never fetch them.
let cmakeJs;
try {
  cmakeJs = require.resolve('cmake-js/bin/cmake-js', { paths: [root] });
} catch {
  console.error(
    `proxy-resolver: no prebuilt library for ${process.platform}-${process.arch}, and a build from ` +
      'source needs cmake-js, node-addon-api and node-api-headers: ' +
      'npm install --save-dev cmake-js@8 node-addon-api@8 node-api-headers@1, then npm rebuild proxy-resolver'
  );
  process.exit(1);
}
const result = spawnSync(process.execPath, [cmakeJs, 'compile'], { cwd: root, stdio: 'inherit' });
process.exit(result.status === null ? 1 : result.status);
