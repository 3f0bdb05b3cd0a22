'use strict';

// The native module itself: build/Release when built from source, otherwise the prebuilt
// library for this platform (prebuilds/win32-x64/ProxyResolverWin.node on Windows).
module.exports = require('node-gyp-build')(__dirname);
