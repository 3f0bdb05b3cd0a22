'use strict';
// A company's root for the TLS-interception tests, made with openssl in a folder of the test's:
//   const root = companyRoot(dir);   // { key, cert, file: the root's PEM file }
//   root.issue('localhost', ['DNS:localhost'])   // { key, cert } that the root issued
const fs = require('node:fs');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

function openssl(args) {
  const run = spawnSync('openssl', args, { encoding: 'utf8' });
  if (run.status !== 0) throw new Error(`openssl ${args[0]} failed: ${run.stderr}`);
}

// A root that may issue certificates, and a certificate it issued for `altNames`.
function companyRoot(dir) {
  const [key, cert] = [path.join(dir, 'root-key.pem'), path.join(dir, 'root.pem')];
  openssl([
    ...['req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-days', '1'],
    ...['-subj', '/CN=proxy-resolver test company root'],
    ...['-addext', 'basicConstraints=critical,CA:TRUE'],
    ...['-addext', 'keyUsage=critical,keyCertSign,cRLSign'],
    ...['-keyout', key, '-out', cert],
  ]);
  const issue = (name, altNames) => {
    const files = ['key', 'csr', 'cert', 'ext'].map((part) => path.join(dir, `${name}.${part}`));
    const [leafKey, csr, leafCert, extensions] = files;
    fs.writeFileSync(extensions, `subjectAltName=${altNames.join(',')}\n`);
    openssl([
      ...['req', '-newkey', 'rsa:2048', '-nodes', '-subj', `/CN=${name}`],
      ...['-keyout', leafKey, '-out', csr],
    ]);
    openssl([
      ...['x509', '-req', '-in', csr, '-CA', cert, '-CAkey', key, '-CAcreateserial'],
      ...['-days', '1', '-extfile', extensions, '-out', leafCert],
    ]);
    return { key: fs.readFileSync(leafKey, 'utf8'), cert: fs.readFileSync(leafCert, 'utf8') };
  };
  return {
    key: fs.readFileSync(key, 'utf8'),
    cert: fs.readFileSync(cert, 'utf8'),
    file: cert,
    issue,
  };
}

module.exports = { companyRoot };
