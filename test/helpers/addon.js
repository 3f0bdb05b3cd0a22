'use strict';

// The library under test, and under the JavaScript benchmarks in bench/: PROXY_RESOLVER_ADDON
// names a file (the fake-platform build, or the Windows library under Wine); otherwise the
// package's own loader picks the host build.
const path = require('path');

const file = process.env.PROXY_RESOLVER_ADDON;
module.exports = file ? require(path.resolve(file)) : require('../..');
