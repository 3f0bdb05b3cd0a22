'use strict';

// Child processes for the tests. Under Wine, starting a process now and then fails at once with
// UNKNOWN (the process is never created); that says nothing of the code under test, so such a
// start is tried once more. Failures of the child itself are never retried.
const childProcess = require('node:child_process');

const startFailed = (error) => error && error.code === 'UNKNOWN' && error.syscall?.startsWith('spawn');

function spawnSync(command, args, options) {
  const run = childProcess.spawnSync(command, args, options);
  return startFailed(run.error) ? childProcess.spawnSync(command, args, options) : run;
}

// Resolves with the started child once it runs, or rejects with the error of a second failed
// start.
function spawnStarted(command, args, options) {
  const start = (retry) => new Promise((resolve, reject) => {
    const child = childProcess.spawn(command, args, options);
    child.once('spawn', () => resolve(child));
    child.once('error', (error) => {
      if (retry && startFailed(error)) resolve(start(false));
      else reject(error);
    });
  });
  return start(true);
}

module.exports = { spawnSync, spawnStarted };
