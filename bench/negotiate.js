'use strict';
// Negotiate token throughput and latency, as JavaScript sees them:
//   node bench/negotiate.js [requests] [spn]
// PROXY_RESOLVER_ADDON picks the library (for instance the fake-platform build, which measures
// the module's own overhead); KRB5CCNAME and KRB5_CONFIG pick the Kerberos setup on Linux.
const addon = require('../test/helpers/addon');
const requests = Number(process.argv[2] || 2000);
const descriptor = { spn: process.argv[3] || 'HTTP/proxy.example.com' };

function one() {
  const started = process.hrtime.bigint();
  return new Promise((resolve) => {
    addon.GenerateNegotiateToken(descriptor, (result) => {
      resolve({ ms: Number(process.hrtime.bigint() - started) / 1e6, ok: result.error === '' });
    });
  });
}

(async () => {
  await one();  // Warm-up: starts the pool threads.
  const started = process.hrtime.bigint();
  const results = await Promise.all(Array.from({ length: requests }, one));
  const seconds = Number(process.hrtime.bigint() - started) / 1e9;
  const sorted = results.map((r) => r.ms).sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))].toFixed(2);
  console.log(`${requests} requests outstanding together: ${(requests / seconds).toFixed(0)} per s, ` +
    `latency p50 ${at(0.5)} ms, p99 ${at(0.99)} ms, tokens ${results.filter((r) => r.ok).length}`);
})();
