'use strict';

// Builds this platform's library from source into build/Release/, where the entry point looks
// first: for a platform or architecture without a prebuilt library, or to use one's own build.
// The package installs without any script (its prebuilt libraries serve 64-bit Windows and
// Linux), so this runs only when asked:
//   node node_modules/proxy-resolver/scripts/build-from-source.js
// It builds the package it belongs to, whatever the working directory.
const { spawnSync } = require('child_process');
const path = require('path');

const root = path.join(__dirname, '..');

// The build tools are optional peer dependencies: users of a prebuilt library never fetch them.
let cmakeJs;
try {
  cmakeJs = require.resolve('cmake-js/bin/cmake-js', { paths: [root] });
} catch {
  console.error(
    'proxy-resolver: a build from source needs cmake-js, node-addon-api and node-api-headers: ' +
      'npm install --save-dev cmake-js@8 node-addon-api@8 node-api-headers@1, then run this again',
  );
  process.exit(1);
}
const result = spawnSync(process.execPath, [cmakeJs, 'compile'], { cwd: root, stdio: 'inherit' });
process.exit(result.status === null ? 1 : result.status);
