'use strict';

// As curl decodes a proxy URL's user and password, a '%' that starts no escape stays as written;
// so do escapes of bytes that spell no UTF-8, the ASCII ones among them decoded.
function percentDecoded(text) {
  return text.replace(/(?:%[0-9a-f]{2})+/gi, (run) => {
    try {
      return decodeURIComponent(run);
    } catch {
      return run.replace(/%[0-7][0-9a-f]/gi, decodeURIComponent);
    }
  });
}

module.exports = { percentDecoded };
