'use strict';

// The native module: this platform's library, built from source or prebuilt
// (lib/native-library.js).
module.exports = require(require('./lib/native-library').findLibrary(__dirname));
