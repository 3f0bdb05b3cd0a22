'use strict';

// The native library carries its additions to the nine functions in one frozen object under a
// registered symbol, a property that enumeration skips.
const NATIVE_ADDITIONS = Symbol.for('proxy-resolver.native');

function nativeAdditions(native) {
  const additions = native[NATIVE_ADDITIONS];
  if (!additions) throw new Error('This proxy-resolver library has no native additions; rebuild it');
  return additions;
}

module.exports = { NATIVE_ADDITIONS, nativeAdditions };
