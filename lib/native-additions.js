'use strict';

// The native library carries its additions to the nine functions in one frozen object under a
// symbol-keyed property that enumeration skips; the symbol's description names it.
const DESCRIPTION = 'proxy-resolver.native';

function nativeAdditionsKey(native) {
  return Object.getOwnPropertySymbols(native).find((symbol) => symbol.description === DESCRIPTION);
}

function nativeAdditions(native) {
  const key = nativeAdditionsKey(native);
  if (key === undefined)
    throw new Error('This proxy-resolver library has no native additions; rebuild it');
  return native[key];
}

module.exports = { nativeAdditionsKey, nativeAdditions };
