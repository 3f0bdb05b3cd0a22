'use strict';

// The Base64 body of a PEM text with its frame and line breaks removed. Encoders write canonical
// Base64, so two texts have the same body exactly when they hold the same DER bytes.
function pemBody(pem) {
  return pem.replace(/-----(BEGIN|END) [^-]*-----/g, '').replace(/\s+/g, '');
}

// Each certificate once, where it first appears: a root is often held by several stores.
function uniqueCertificates(pems) {
  const seen = new Set();
  return pems.filter((pem) => {
    const body = pemBody(pem);
    if (seen.has(body)) return false;
    seen.add(body);
    return true;
  });
}

module.exports = { uniqueCertificates };
