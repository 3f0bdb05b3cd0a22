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

// Windows compares store names without regard to case, one UTF-16 unit at a time, so "ß" is
// not "SS" as String's toUpperCase would have it.
function foldCase(name) {
  let folded = '';
  for (let at = 0; at < name.length; at += 1) {
    const upper = name[at].toUpperCase();
    folded += upper.length === 1 ? upper : name[at];
  }
  return folded;
}

// The reported store names that the requested ones stand for, each once, and the requested
// names that no reported store answers to.
function matchStoreNames(requested, reported) {
  const byFolded = new Map();
  for (const name of reported) {
    const folded = foldCase(name);
    if (!byFolded.has(folded)) byFolded.set(folded, new Set());
    byFolded.get(folded).add(name);
  }
  const found = new Set();
  const missing = [];
  for (const name of requested) {
    const spellings = byFolded.get(foldCase(name));
    if (spellings === undefined) missing.push(name);
    else for (const spelling of spellings) found.add(spelling);
  }
  return { found: [...found], missing };
}

module.exports = { uniqueCertificates, matchStoreNames };
