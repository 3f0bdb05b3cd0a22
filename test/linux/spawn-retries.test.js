'use strict';

// The retrying starts of test/helpers/spawn.js, with stand-ins for node:child_process's start
// functions that fail as Wine does: a start failure is tried again up to five times, and a
// program that started is never started twice, whatever it exits with.
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const childProcess = require('node:child_process');
const { EventEmitter } = require('node:events');
const { retryingStarts } = require('../helpers/spawn');

const startError = (code, syscall) =>
  Object.assign(new Error(`${syscall} ${code}`), { code, syscall });
const failedSync =
  (code, syscall = 'spawnSync reg') =>
  () => ({ error: startError(code, syscall), status: null });
const unknownSync = failedSync('UNKNOWN');
const exited = (status) => () => ({ status });

// A stand-in that answers with outcomes[n] on its n-th call, then with the last one.
function scripted(outcomes) {
  const start = (...args) => {
    start.calls.push(args);
    return outcomes[Math.min(start.calls.length, outcomes.length) - 1]();
  };
  start.calls = [];
  return start;
}

describe('spawnSync', () => {
  const CASES = [
    ['a start failure, then a start', [unknownSync, unknownSync, exited(0)], 3, 0],
    ['failures every time: five tries, the last failure returned', [unknownSync], 5, 'UNKNOWN'],
    ['a program that exits with 1 is not started again', [exited(1)], 1, 1],
    ['a program that is not there is not looked for again', [failedSync('ENOENT')], 1, 'ENOENT'],
    ['UNKNOWN from anything but a start is final', [failedSync('UNKNOWN', 'read')], 1, 'UNKNOWN'],
  ];
  // outcome: the exit status, or the code of the start's error.
  for (const [name, outcomes, calls, outcome] of CASES) {
    test(name, () => {
      const spawnSync = scripted(outcomes);
      const { spawnSync: retrying } = retryingStarts({ spawnSync, pauseMs: 1 });
      const run = retrying('reg', ['query', 'HKCU'], { encoding: 'latin1' });
      assert.equal(spawnSync.calls.length, calls);
      assert.equal(run.error?.code ?? run.status, outcome);
      assert.deepEqual(spawnSync.calls[0], ['reg', ['query', 'HKCU'], { encoding: 'latin1' }]);
    });
  }
});

describe('spawnStarted', () => {
  // As node:child_process does: spawn throws UNKNOWN, and emits EAGAIN as an 'error' event.
  const thrown = () => {
    throw startError('UNKNOWN', 'spawn');
  };
  const emitted = () => {
    const child = new EventEmitter();
    process.nextTick(() => child.emit('error', startError('EAGAIN', 'spawn node')));
    return child;
  };
  const real = () => childProcess.spawn(process.execPath, ['-e', 'process.exit(3)']);

  test('start failures, thrown or emitted, are tried again until the program runs', async () => {
    const spawn = scripted([thrown, emitted, real]);
    const child = await retryingStarts({ spawn, pauseMs: 1 }).spawnStarted('node', [], {});
    const [code] = await EventEmitter.once(child, 'exit');
    assert.equal(code, 3);
    assert.equal(spawn.calls.length, 3);
  });

  test('five failed starts reject with the last failure', async () => {
    const spawn = scripted([thrown, thrown, thrown, thrown, emitted]);
    const started = retryingStarts({ spawn, pauseMs: 1 }).spawnStarted('node', [], {});
    await assert.rejects(started, { code: 'EAGAIN' });
    assert.equal(spawn.calls.length, 5);
  });

  test('a program that started and failed, or cannot be found, is started once', async () => {
    const spawn = scripted([real]);
    const child = await retryingStarts({ spawn, pauseMs: 1 }).spawnStarted('node', [], {});
    assert.deepEqual(await EventEmitter.once(child, 'exit'), [3, null]);
    const missing = scripted([() => childProcess.spawn('/nonexistent/program')]);
    const notFound = retryingStarts({ spawn: missing, pauseMs: 1 }).spawnStarted('x', [], {});
    await assert.rejects(notFound, { code: 'ENOENT' });
    assert.equal(spawn.calls.length + missing.calls.length, 2);
  });
});
