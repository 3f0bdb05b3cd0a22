'use strict';

// GenerateNegotiateToken over the fake platform (the module's own cost, no security package)
// against an empty Napi::AsyncWorker and against an empty request delivered through a
// thread-safe function made per call with its work on the libuv pool, sequentially and with
// 20,000 in flight; then resident memory over 100,000 token requests.
//   node --expose-gc bench/negotiate.js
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
const descriptor = {
  spn: 'HTTP/proxy.example.com',
  username: 'user',
  password: 'secret',
  domain: 'EXAMPLE',
};
const token = (callback) => addon.GenerateNegotiateToken(descriptor, callback);

void (async () => {
  const machines = await timeAcrossProcesses(() =>
    timeRequests({
      emptyWorker: floor.emptyWorker,
      perCallFunction: floor.perCallFunctionRequest,
      GenerateNegotiateToken: token,
    }),
  );
  if (!machines) return; // one of the timing processes
  printRequestTables(machines, ['emptyWorker', 'perCallFunction']);
  const { before, after } = (await rssAcrossRequests({ token })).token;
  console.log(
    '\nresident memory over 100,000 token requests: ' +
      `${before.toFixed(1)} -> ${after.toFixed(1)} MiB`,
  );
})();
