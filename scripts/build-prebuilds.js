'use strict';

// Packing step (npm's prepack): builds the two libraries the npm package ships,
//   prebuilds/linux-x64/ProxyResolverLinux.node  (C++ runtime linked in; needs glibc and libcrypto)
//   prebuilds/win32-x64/ProxyResolverWin.node    (mingw-w64 cross build)
// in build folders of their own, so a developer's build/ keeps its configuration. The build
// tools are development dependencies: a clean clone gets them with npm ci first.
const { spawnSync } = require('child_process');
const fs = require('fs');
const path = require('path');

const root = path.join(__dirname, '..');

function run(command, args) {
  const result = spawnSync(command, args, { cwd: root, stdio: 'inherit' });
  if (result.status !== 0) {
    console.error(`build-prebuilds: ${command} ${args.join(' ')} failed`);
    process.exit(result.status === null ? 1 : result.status);
  }
}

if (process.platform !== 'linux') {
  console.error('build-prebuilds: the package is packed on Linux, which builds both libraries');
  process.exit(1);
}
if (!fs.existsSync(path.join(root, 'node_modules', 'cmake-js'))) {
  run('npm', ['ci', '--prefer-offline']);
}

const cmakeJs = require.resolve('cmake-js/bin/cmake-js', { paths: [root] });
const linuxBuild = path.join(root, 'build-prebuild-linux');
for (const command of ['configure', 'build'])
  run(process.execPath, [cmakeJs, command, '--out', linuxBuild]);
const linuxTarget = path.join(root, 'prebuilds', 'linux-x64', 'ProxyResolverLinux.node');
fs.mkdirSync(path.dirname(linuxTarget), { recursive: true });
fs.copyFileSync(path.join(linuxBuild, 'Release', 'ProxyResolverLinux.node'), linuxTarget);
console.log(
  `build-prebuilds: ${path.relative(root, linuxTarget)} (${fs.statSync(linuxTarget).size} bytes)`,
);

run(process.execPath, [path.join(__dirname, 'build-windows.js')]);
