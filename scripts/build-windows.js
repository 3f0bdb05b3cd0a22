'use strict';

// Cross-builds prebuilds/win32-x64/ProxyResolverWin.node with mingw-w64 on Linux. On Windows it
// builds with MSVC through cmake-js and copies the result to the same place.
const { spawnSync } = require('child_process');
const fs = require('fs');
const path = require('path');

const root = path.join(__dirname, '..');
const onWindows = process.platform === 'win32';
const buildDir = path.join(root, onWindows ? 'build' : 'build-win32');
const cmakeJs = require.resolve('cmake-js/bin/cmake-js');
const extra = process.argv.slice(2);

const options = ['--out', buildDir, ...extra];
if (!onWindows) {
  options.push(`--CDCMAKE_TOOLCHAIN_FILE=${path.join(root, 'cmake', 'mingw-w64-x86_64.cmake')}`);
}
// configure, then build: cmake-js compile keeps an existing configuration and would drop options.
for (const command of ['configure', 'build']) {
  const result = spawnSync(process.execPath, [cmakeJs, command, ...options], {
    cwd: root,
    stdio: 'inherit',
  });
  if (result.status !== 0) process.exit(result.status === null ? 1 : result.status);
}

// The cross build leaves the library in the build root; MSVC puts it under Release/.
const built = [
  path.join(buildDir, 'ProxyResolverWin.node'),
  path.join(buildDir, 'Release', 'ProxyResolverWin.node'),
].find((candidate) => fs.existsSync(candidate));
if (!built) {
  console.error('build-windows: ProxyResolverWin.node was not produced');
  process.exit(1);
}
const target = path.join(root, 'prebuilds', 'win32-x64', 'ProxyResolverWin.node');
fs.mkdirSync(path.dirname(target), { recursive: true });
fs.copyFileSync(built, target);
console.log(`build-windows: ${path.relative(root, target)} (${fs.statSync(target).size} bytes)`);
