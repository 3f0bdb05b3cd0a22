'use strict';

// The native library's functions beyond the nine, which only lib/ calls (the native side calls
// them its additions): one frozen object under a symbol-keyed property that enumeration skips;
// the symbol's description names it.
const {
  codes: { ERR_PROXY_RESOLVER_LIBRARY_OUTDATED },
} = require('./errors');

const DESCRIPTION = 'proxy-resolver.native';

function internalFunctionsKey(native) {
  return Object.getOwnPropertySymbols(native).find((symbol) => symbol.description === DESCRIPTION);
}

function internalFunctions(native) {
  const key = internalFunctionsKey(native);
  if (key === undefined) throw new ERR_PROXY_RESOLVER_LIBRARY_OUTDATED();
  return native[key];
}

module.exports = { internalFunctionsKey, internalFunctions };
