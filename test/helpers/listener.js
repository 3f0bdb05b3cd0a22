'use strict';

const { spawnStarted } = require('./spawn');
const path = require('node:path');

// Records each call of a listener callback with all of its arguments.
function recorder() {
  const calls = [];
  const waiters = [];
  const callback = (...args) => {
    calls.push(args);
    for (const waiter of waiters.splice(0)) waiter();
  };
  // Resolves once `count` calls have arrived; a generous bound only against a hang.
  const waitFor = (count, ms = 10000) =>
    new Promise((resolve, reject) => {
      const timer = setTimeout(
        () => reject(new Error(`waited for ${count} calls, got ${JSON.stringify(calls)}`)),
        ms,
      );
      const check = () => {
        if (calls.length >= count) {
          clearTimeout(timer);
          resolve(calls);
        } else {
          waiters.push(check);
        }
      };
      check();
    });
  return { callback, calls, waitFor };
}

// Lets queued thread-safe calls run.
const settle = (ms = 50) => new Promise((resolve) => setTimeout(resolve, ms));

// Runs test/fixtures/listener-child.js (or the named `fixture`) with `scenario` and `args`.
// Resolves with {code, signal, lines, stdout, stderr, timedOut}; a child still running after
// `ms` is killed and marked timedOut.
async function runChild(
  scenario,
  {
    ms = 10000,
    env = process.env,
    command = process.execPath,
    prefixArgs = [],
    fixture = 'listener-child.js',
    args = [],
  } = {},
) {
  const child = await spawnStarted(
    command,
    [...prefixArgs, path.join(__dirname, '..', 'fixtures', fixture), scenario, ...args],
    {
      env,
      stdio: ['ignore', 'pipe', 'pipe'],
    },
  );
  return new Promise((resolve, reject) => {
    let stdout = '';
    let stderr = '';
    let timedOut = false;
    child.stdout.on('data', (chunk) => {
      stdout += chunk;
    });
    child.stderr.on('data', (chunk) => {
      stderr += chunk;
    });
    const timer = setTimeout(() => {
      timedOut = true;
      child.kill('SIGKILL');
    }, ms);
    child.on('error', reject);
    child.on('close', (code, signal) => {
      clearTimeout(timer);
      const lines = stdout
        .split(/\r?\n/)
        .filter(Boolean)
        .map((line) => {
          try {
            return JSON.parse(line);
          } catch {
            return line;
          }
        });
      resolve({ code, signal, lines, stdout, stderr, timedOut });
    });
  });
}

module.exports = { recorder, settle, runChild };
