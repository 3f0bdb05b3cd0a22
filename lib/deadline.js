'use strict';

// One deadline for a whole piece of network work: a timeout, and the caller's AbortSignal when
// there is one. Every wait of the work goes through `race`, so that either ends the work at once
// rather than when the wait would have settled; the work releases what it holds as it unwinds.
const {
  codes: { ABORT_ERR, ERR_PROXY_RESOLVER_TIMEOUT },
} = require('./errors');

// Node's shape for an aborted operation.
const abortError = (signal) => new ABORT_ERR({ cause: signal.reason });

// `signal` is undefined or an AbortSignal that has not fired yet.
function startDeadline(milliseconds, signal) {
  let end;
  const ended = new Promise((resolve, reject) => {
    end = reject;
  });
  // Only the races report the end; with no wait running it is no failure of its own.
  ended.catch(() => {});
  const timer = setTimeout(() => end(new ERR_PROXY_RESOLVER_TIMEOUT(milliseconds)), milliseconds);
  const onAbort = () => end(abortError(signal));
  signal?.addEventListener('abort', onAbort, { once: true });
  return {
    race: (promise) => Promise.race([promise, ended]),
    clear: () => {
      clearTimeout(timer);
      signal?.removeEventListener('abort', onAbort);
    },
  };
}

module.exports = { startDeadline, abortError };
