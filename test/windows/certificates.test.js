'use strict';

// The Windows library's certificate walk. Certificates go into the current user's system stores
// through the registry, as Crypt32 keeps them; under Wine the prefix starts with no store list.
const { describe, test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { X509Certificate, createHash } = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');
const { windowsOnly, setRegValue, deleteRegKey } = require('../helpers/windows-registry');
const { createPromiseApi } = require('../../lib/create-promise-api');
const { internalFunctions } = require('../../lib/internal-functions');

const fixtures = path.join(__dirname, '..', 'fixtures', 'certificates');
const fixture = (name) => new X509Certificate(fs.readFileSync(path.join(fixtures, name)));
const root = fixture('trusted-root.pem');
// The leaf's issuer goes in too, so the leaf's chain is complete and ends at an untrusted root.
const leaf = fixture('untrusted-leaf.pem');
const issuer = fixture('untrusted-issuer.pem');

function certificateKey(store, certificate) {
  const thumbprint = createHash('sha1').update(certificate.raw).digest('hex').toUpperCase();
  return `HKCU\\Software\\Microsoft\\SystemCertificates\\${store}\\Certificates\\${thumbprint}`;
}

// The Blob value: the encoded-certificate property (id 32, version 1), its length, the DER.
function certificateBlob(certificate) {
  const header = Buffer.alloc(12);
  header.writeUInt32LE(32, 0);
  header.writeUInt32LE(1, 4);
  header.writeUInt32LE(certificate.raw.length, 8);
  return Buffer.concat([header, certificate.raw]);
}

const PEM = /^-----BEGIN CERTIFICATE-----\r\n([A-Za-z0-9+/=]+\r\n)+-----END CERTIFICATE-----\r\n$/;
const fingerprints = (texts) => texts.map((text) => new X509Certificate(text).fingerprint256);
const count = (texts, certificate) =>
  fingerprints(texts).filter((print) => print === certificate.fingerprint256).length;

describe('SystemRootCA over the system stores', { skip: windowsOnly }, () => {
  const added = [
    ['ROOT', root],
    ['CA', leaf],
    ['CA', issuer],
  ];
  let addon;
  before(() => {
    for (const [store, certificate] of added) {
      setRegValue(
        certificateKey(store, certificate),
        'Blob',
        'REG_BINARY',
        certificateBlob(certificate),
      );
    }
    addon = require('../helpers/addon');
  });
  after(() => {
    for (const [store, certificate] of added) deleteRegKey(certificateKey(store, certificate));
  });

  test('every text is PEM with CR LF line ends that parses as a certificate', () => {
    const texts = addon.SystemRootCA();
    assert.ok(texts.length > 0);
    for (const text of texts) {
      assert.match(text, PEM);
      assert.doesNotThrow(() => new X509Certificate(text));
    }
  });

  test('the added root appears once for each visit of a store that holds it', () => {
    // The current user reports its root store under the registry key's name ("ROOT" or "Root");
    // Wine's local machine reports "Root", twice. A store is opened by name alone, so every
    // visit opens the current user's root store and finds every root in it once.
    const texts = addon.SystemRootCA(['ROOT', 'Root']);
    const visits = count(texts, root);
    assert.ok(visits >= 2, `visits: ${visits}`);
    const seen = new Map();
    for (const print of fingerprints(texts)) seen.set(print, (seen.get(print) || 0) + 1);
    for (const [print, times] of seen) assert.equal(times, visits, print);
    assert.equal(
      count(addon.SystemRootCA(['ROOT']), root) + count(addon.SystemRootCA(['Root']), root),
      visits,
    );
  });

  test('a name that differs only in letter case selects nothing', () => {
    assert.deepEqual(addon.SystemRootCA(['rOOT']), []);
    assert.deepEqual(addon.SystemRootCA(['root', 'ca']), []);
  });

  test('the promise API matches store names without regard to case', async () => {
    const api = createPromiseApi(addon);
    const roots = await api.systemCertificates(['ROOT', 'Root']);
    assert.equal(count(roots, root), 1);
    assert.deepEqual(await api.systemCertificates(['rOOT']), roots);
    assert.deepEqual(await api.systemCertificates(['root', 'no such store']), roots);
    const names = await internalFunctions(addon).systemStoreNames();
    assert.ok(names.includes('Root') && names.includes('CA'), names.join(', '));
  });

  test('a certificate that chains to no trusted root is left out', () => {
    assert.deepEqual(addon.SystemRootCA(['CA']), []);
    const all = addon.SystemRootCA();
    assert.equal(count(all, leaf), 0);
    assert.equal(count(all, issuer), 0);
  });
});
