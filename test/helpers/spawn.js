'use strict';

// Starting programs for the tests and the Wine harness. Under Wine, starting a process now and
// then fails at once (spawn reports UNKNOWN; the process is never created), and a loaded machine
// can refuse a fork with EAGAIN. Such a start says nothing of the code under test, so it is tried
// again, a few times with a short pause. A program that started and then failed is never retried.
const childProcess = require('node:child_process');

const TRIES = 5;
const PAUSE_MS = 200;
const START_FAILURES = new Set(['UNKNOWN', 'EAGAIN']);

// spawnSync names the syscall "spawnSync <command>", spawn "spawn" or "spawn <command>".
const isStartFailure = (error) =>
  START_FAILURES.has(error?.code) && /^spawn/.test(error.syscall ?? '');

const sleepSync = (ms) => Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, ms);

function reportRetry(command, error, tried, tries) {
  const next = `try ${tried + 1} of ${tries}`;
  process.stderr.write(`spawn: starting ${command} failed (${error.code}), ${next}\n`);
}

// The start functions of node:child_process by default; a test passes stand-ins.
function retryingStarts({
  spawn = childProcess.spawn,
  spawnSync = childProcess.spawnSync,
  tries = TRIES,
  pauseMs = PAUSE_MS,
} = {}) {
  // The result of the last try: a start that failed every time is the caller's to report.
  function retryingSpawnSync(command, args, options) {
    for (let n = 1; ; n += 1) {
      const run = spawnSync(command, args, options);
      if (n === tries || !isStartFailure(run.error)) return run;
      reportRetry(command, run.error, n, tries);
      sleepSync(pauseMs);
    }
  }

  // Resolves with the child once it runs. spawn throws some start failures (UNKNOWN among them)
  // and emits others as 'error' (EAGAIN); both are retried, and the last one rejects.
  async function spawnStarted(command, args, options) {
    for (let n = 1; ; n += 1) {
      try {
        return await startOnce(command, args, options);
      } catch (error) {
        if (n === tries || !isStartFailure(error)) throw error;
        reportRetry(command, error, n, tries);
        await new Promise((resolve) => setTimeout(resolve, pauseMs));
      }
    }
  }

  function startOnce(command, args, options) {
    return new Promise((resolve, reject) => {
      const child = spawn(command, args, options);
      // Errors after the start are the caller's to handle, as with spawn itself.
      child.once('error', reject);
      child.once('spawn', () => {
        child.off('error', reject);
        resolve(child);
      });
    });
  }

  return { spawnSync: retryingSpawnSync, spawnStarted };
}

module.exports = { ...retryingStarts(), retryingStarts };
