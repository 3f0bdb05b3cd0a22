'use strict';

// SystemRootCA timed as JavaScript sees it. On Linux it is compared with the plain OpenSSL loop
// of floor/plain_openssl_loop.c (the same reading, duplicate dropping, verification with
// self-signatures checked and PEM encoding, answered as an array of texts), interleaved in one
// run; elsewhere, or with store names given, SystemRootCA is timed alone.
//   node bench/system-root-ca.js [rounds] [store names...]
// PROXY_RESOLVER_ADDON picks the library (the Windows library when run by node.exe under Wine);
// CERTIFICATES_FLOOR_ADDON the floor.
const fs = require('node:fs');
const path = require('node:path');
const { median } = require('./harness');

const addon = require('../test/helpers/addon');
const rounds = Number(process.argv[2]) || 31;
const names = process.argv.slice(3);
const args = names.length ? [names] : [];
const floorFile = path.resolve(
  process.env.CERTIFICATES_FLOOR_ADDON ||
    path.join(__dirname, '..', 'build-bench', 'bench', 'certificates_floor.node'),
);
const floor =
  process.platform === 'linux' && !names.length && fs.existsSync(floorFile)
    ? require(floorFile)
    : null;

const contenders = { SystemRootCA: () => addon.SystemRootCA(...args) };
if (floor) {
  contenders.plainOpenSslLoop = () => floor.plainOpenSslLoop();
  // The same answer, or the comparison means nothing.
  const ours = contenders.SystemRootCA();
  const plain = contenders.plainOpenSslLoop();
  if (JSON.stringify(ours) !== JSON.stringify(plain)) {
    throw new Error(`the loop answers differently: ${ours.length} texts against ${plain.length}`);
  }
}

// The first walk of a new Wine prefix creates the stores it opens; keep it out of the figures.
const counts = Object.fromEntries(
  Object.entries(contenders).map(([name, run]) => [name, run().length]),
);
const samples = Object.fromEntries(Object.keys(contenders).map((name) => [name, []]));
const order = Object.keys(contenders);
for (let round = 0; round < rounds; ++round) {
  for (let i = 0; i < order.length; ++i) {
    const name = order[(round + i) % order.length];
    const start = process.hrtime.bigint();
    contenders[name]();
    samples[name].push(Number(process.hrtime.bigint() - start) / 1e6);
  }
}
const medians = Object.fromEntries(order.map((name) => [name, median(samples[name])]));
for (const name of order) {
  const versus = floor
    ? `, ${(medians[name] / medians.plainOpenSslLoop).toFixed(2)}x the plain loop`
    : '';
  console.log(
    `${name}(${names.length ? JSON.stringify(names) : ''}): ${counts[name]} texts, median ` +
      `${medians[name].toFixed(2)} ms over ${rounds} rounds${versus}`,
  );
}
