'use strict';

// Worker requests over the fake platform against an empty Napi::AsyncWorker, sequentially and
// with 20,000 in flight, then resident memory over 100,000 requests of each kind.
//   node --expose-gc bench/requests.js
const {
  loadFake,
  loadFloor,
  timeRequests,
  timeAcrossProcesses,
  rssAcrossRequests,
  printRequestTables,
} = require('./request-harness');

const addon = loadFake();
const floor = loadFloor();
const fake = addon.FakePlatform;

fake.resetFakes();
// The module's cost, not the fake's: no fake keeps a record of the calls it answers.
fake.setRecording(false);
fake.setWinHttpScript({ config: { proxy: 'proxy.example:8080' } });
fake.setRegistryKey('Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings', {
  values: {},
});
const descriptor = { input: 'http://host.example/path' };
const requests = {
  ProxiesForURL: (callback) => addon.ProxiesForURL(descriptor, callback),
  LocalhostProxied: (callback) => addon.LocalhostProxied(callback),
  GetOSLocale: (callback) => addon.GetOSLocale(callback),
};

void (async () => {
  const machines = await timeAcrossProcesses(() =>
    timeRequests({ emptyWorker: floor.emptyWorker, ...requests }),
  );
  if (!machines) return; // one of the timing processes
  printRequestTables(machines, ['emptyWorker']);
  console.log('\nresident memory over 100,000 requests');
  const memory = await rssAcrossRequests({ emptyWorker: floor.emptyWorker, ...requests });
  for (const [name, { before, after }] of Object.entries(memory)) {
    console.log(`${name}: ${before.toFixed(1)} -> ${after.toFixed(1)} MiB`);
  }
})();
