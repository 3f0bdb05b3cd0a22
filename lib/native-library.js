'use strict';

// Which native library file serves this process. Each platform has its own file name, so a
// checkout shared between Linux and Windows (a WSL folder, a network share) never hands one
// platform the other's library: build/Release when it holds this platform's library (a build
// from source), otherwise the prebuilt one in prebuilds/<platform>-<arch>/.
const fs = require('fs');
const path = require('path');

const LIBRARY_NAMES = { win32: 'ProxyResolverWin.node', linux: 'ProxyResolverLinux.node' };

function candidatePaths(root, platform = process.platform, arch = process.arch) {
  const name = LIBRARY_NAMES[platform];
  if (!name) return [];
  return [
    path.join(root, 'build', 'Release', name),
    path.join(root, 'prebuilds', `${platform}-${arch}`, name),
  ];
}

// The path of the library to load; throws an Error naming every path it looked at.
function findLibrary(root, platform = process.platform, arch = process.arch) {
  const candidates = candidatePaths(root, platform, arch);
  if (candidates.length === 0) {
    const supported = Object.keys(LIBRARY_NAMES).join(' and ');
    throw new Error(`proxy-resolver runs on ${supported}, not on ${platform}`);
  }
  const found = candidates.find((candidate) => fs.existsSync(candidate));
  if (found) return found;
  throw new Error(
    `proxy-resolver: no native library for ${platform}-${arch}; ` +
      `looked for ${candidates.join(' and ')}. ` +
      'Reinstall the package, or build the library from source with ' +
      '`node node_modules/proxy-resolver/scripts/build-from-source.js`.',
  );
}

module.exports = { candidatePaths, findLibrary };
