'use strict';

const { X509Certificate } = require('crypto');

// The subject on one line, as "C=US, O=Example, CN=Example Root".
function subjectOf(pem) {
  try {
    return new X509Certificate(pem).subject.split('\n').join(', ');
  } catch {
    return '(not a readable certificate)';
  }
}

async function listCertificates(api, storeNames, { json, pem }, out) {
  const certificates = await api.systemCertificates(storeNames.length > 0 ? storeNames : undefined);
  if (json) {
    const entries = certificates.map((text) => (pem ? { subject: subjectOf(text), pem: text } : { subject: subjectOf(text) }));
    out.print(`${JSON.stringify({ count: certificates.length, certificates: entries })}\n`);
  } else if (pem) {
    out.print(certificates.join(''));
  } else {
    out.print(`${certificates.length} certificate${certificates.length === 1 ? '' : 's'}\n`);
    for (const text of certificates) out.print(`${subjectOf(text)}\n`);
  }
  return 0;
}

module.exports = { listCertificates };
