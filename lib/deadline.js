'use strict';

// One deadline for a whole piece of network work: a timeout, and the caller's AbortSignal when
// there is one. Every wait of the work goes through `race`, so that either ends the work at once
// rather than when the wait would have settled; the work releases what it holds as it unwinds.

// Node's shape for an aborted operation.
function abortError(signal) {
  const error = new Error('The operation was aborted', { cause: signal.reason });
  error.name = 'AbortError';
  error.code = 'ABORT_ERR';
  return error;
}

function timeoutError(milliseconds) {
  const error = new Error(`The request through the proxy did not finish within ${milliseconds} ms`);
  error.code = 'ERR_PROXY_RESOLVER_TIMEOUT';
  return error;
}

// `signal` is undefined or an AbortSignal that has not fired yet.
function startDeadline(milliseconds, signal) {
  let end;
  const ended = new Promise((resolve, reject) => {
    end = reject;
  });
  // Only the races report the end; with no wait running it is no failure of its own.
  ended.catch(() => {});
  const timer = setTimeout(() => end(timeoutError(milliseconds)), milliseconds);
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
