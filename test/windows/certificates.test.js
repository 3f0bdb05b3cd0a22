'use strict';

// The Windows library's certificate walk under Wine. Certificates go into the current user's
// system stores through the registry, as Wine keeps them; the prefix starts with no store list.
const test = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('child_process');
const { X509Certificate, createHash } = require('crypto');
const fs = require('fs');
const path = require('path');
const addon = require('../addon');

const fixtures = path.join(__dirname, '..', 'fixtures', 'certificates');
const root = new X509Certificate(fs.readFileSync(path.join(fixtures, 'trusted-root.pem')));
const leaf = new X509Certificate(fs.readFileSync(path.join(fixtures, 'untrusted-leaf.pem')));
const issuer = new X509Certificate(fs.readFileSync(path.join(fixtures, 'untrusted-issuer.pem')));

const STORES = 'HKCU\\Software\\Microsoft\\SystemCertificates';

function certificateKey(store, certificate) {
  const thumbprint = createHash('sha1').update(certificate.raw).digest('hex').toUpperCase();
  return `${STORES}\\${store}\\Certificates\\${thumbprint}`;
}

// The Blob value: the encoded-certificate property (id 32, version 1), its length, the DER.
function addCertificate(store, certificate) {
  const header = Buffer.alloc(12);
  header.writeUInt32LE(32, 0);
  header.writeUInt32LE(1, 4);
  header.writeUInt32LE(certificate.raw.length, 8);
  const blob = Buffer.concat([header, certificate.raw]).toString('hex');
  execFileSync('reg', ['add', certificateKey(store, certificate), '/v', 'Blob', '/t', 'REG_BINARY',
    '/d', blob, '/f'], { stdio: 'ignore' });
}

function removeCertificate(store, certificate) {
  execFileSync('reg', ['delete', certificateKey(store, certificate), '/f'], { stdio: 'ignore' });
}

addCertificate('ROOT', root);
// The leaf's issuer is there too, so its chain is complete and ends at a root nobody trusts.
addCertificate('CA', leaf);
addCertificate('CA', issuer);
test.after(() => {
  removeCertificate('ROOT', root);
  removeCertificate('CA', leaf);
  removeCertificate('CA', issuer);
});

const fingerprints = (texts) => texts.map((text) => new X509Certificate(text).fingerprint256);
const count = (texts, certificate) =>
  fingerprints(texts).filter((print) => print === certificate.fingerprint256).length;

test('every text is PEM with CR LF line ends that parses as a certificate', () => {
  const texts = addon.SystemRootCA();
  assert.ok(texts.length > 0);
  for (const text of texts) {
    assert.match(text, /^-----BEGIN CERTIFICATE-----\r\n([A-Za-z0-9+/=]+\r\n)+-----END CERTIFICATE-----\r\n$/);
    assert.doesNotThrow(() => new X509Certificate(text));
  }
});

test('the added root appears once for each visit of a store that holds it', () => {
  // The current user reports its root store under the name the registry key has ("ROOT" or
  // "Root"); Wine's local machine reports "Root", twice. A store is opened by name alone, so
  // every visit opens the current user's root store and finds every root once.
  const texts = addon.SystemRootCA(['ROOT', 'Root']);
  const visits = count(texts, root);
  assert.ok(visits >= 2, `visits: ${visits}`);
  const perCertificate = new Map();
  for (const print of fingerprints(texts)) perCertificate.set(print, (perCertificate.get(print) || 0) + 1);
  for (const [print, seen] of perCertificate) assert.equal(seen, visits, print);
  assert.equal(count(addon.SystemRootCA(['ROOT']), root) + count(addon.SystemRootCA(['Root']), root), visits);
});

test('a name that differs only in letter case selects nothing', () => {
  assert.deepEqual(addon.SystemRootCA(['rOOT']), []);
  assert.deepEqual(addon.SystemRootCA(['root', 'ca']), []);
});

test('a certificate that chains to no trusted root is left out', () => {
  assert.deepEqual(addon.SystemRootCA(['CA']), []);
  const all = addon.SystemRootCA();
  assert.equal(count(all, leaf), 0);
  assert.equal(count(all, issuer), 0);
});
