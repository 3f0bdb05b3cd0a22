'use strict';

const { X509Certificate } = require('crypto');
const { internalFunctions } = require('../internal-functions');
const { matchStoreNames } = require('../certificates');

// The subject on one line, as "C=US, O=Example, CN=Example Root".
function subjectOf(pem) {
  try {
    return new X509Certificate(pem).subject.split('\n').join(', ');
  } catch {
    return '(not a readable certificate)';
  }
}

// The named stores the system does not have, matched as systemCertificates matches them.
async function missingStores(storeNames) {
  if (storeNames.length === 0) return [];
  const reported = await internalFunctions(require('../..')).systemStoreNames();
  return matchStoreNames(storeNames, reported).missing;
}

async function run(api, { options: { json, pem }, operands: storeNames }, out) {
  const missing = await missingStores(storeNames);
  for (const name of missing) {
    out.error(`proxy-resolver: no certificate store is named ${JSON.stringify(name)}\n`);
  }
  if (missing.length > 0) return 1;
  const certificates = await api.systemCertificates(storeNames.length > 0 ? storeNames : undefined);
  if (json) {
    const entries = certificates.map((text) =>
      pem ? { subject: subjectOf(text), pem: text } : { subject: subjectOf(text) },
    );
    out.print(`${JSON.stringify({ count: certificates.length, certificates: entries })}\n`);
  } else if (pem) {
    out.print(certificates.join(''));
  } else {
    out.print(`${certificates.length} certificate${certificates.length === 1 ? '' : 's'}\n`);
    for (const text of certificates) out.print(`${subjectOf(text)}\n`);
  }
  return 0;
}

module.exports = { run };
