'use strict';

// Automatic detection on a network without WPAD whose name server never answers: 1,000 rounds
// of resolveProxy, ProxiesForURL and PacProxyStatus in one process (one network, so one change),
// in the namespaces of test/helpers/wpad-namespace.js. Prints the lookups that reached the name
// server and when, and the time of the first round against the others': the lookup deadline
// should be paid once, by the first round. Needs root (unshare).
//   node bench/wpad-miss.js [rounds]
const fs = require('node:fs');
const { median } = require('./harness');
const {
  WPAD_NAMES,
  wpadSkipReason,
  runInNamespace,
  kioslavercFolder,
} = require('../test/helpers/wpad-namespace');

async function main() {
  const skip = wpadSkipReason();
  if (skip) {
    console.log(`wpad-miss: skipped (${skip})`);
    return;
  }
  const rounds = Number(process.argv[2]) || 1000;
  const folder = kioslavercFolder('proxy-resolver-bench-wpad-', ['ProxyType=3']);
  try {
    const env = { ...process.env, XDG_CURRENT_DESKTOP: 'KDE', XDG_CONFIG_HOME: folder };
    for (const name of Object.keys(env)) if (/proxy/i.test(name)) delete env[name];
    const read = await runInNamespace({ folder, env, urls: ['http://a.example/'], rounds });
    const times = read.rounds.map((round, i) =>
      i === 0 ? round.elapsedMs : round.elapsedMs - read.rounds[i - 1].elapsedMs,
    );
    const lookupsAfterFirst = read.queries.length - read.rounds[0].queryCount;
    const names = new Set(read.queries);
    if (read.rounds.some((round) => round.pacStatus !== 'noPacFile')) {
      throw new Error('a round found a script: this network is meant to have none');
    }
    console.log(`rounds: ${rounds} (each resolveProxy, ProxiesForURL, PacProxyStatus)`);
    console.log(`WPAD names looked for: ${WPAD_NAMES.join(', ')}`);
    console.log(
      `name server queries: ${read.rounds[0].queryCount} in the first round ` +
        `(${names.size} names), ${lookupsAfterFirst} in the ${rounds - 1} after it`,
    );
    console.log(`first round: ${times[0].toFixed(0)} ms (the lookup deadline)`);
    console.log(`each later round: median ${(median(times.slice(1)) * 1000).toFixed(0)} µs`);
    console.log(`all rounds: ${read.rounds.at(-1).elapsedMs.toFixed(0)} ms`);
  } finally {
    fs.rmSync(folder, { recursive: true, force: true });
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
