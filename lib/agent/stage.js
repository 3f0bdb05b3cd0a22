'use strict';

// One wait of a connection attempt: it settles when `begin(done, fail)` reports, when `ms` pass
// (ERR_PROXY_RESOLVER_STAGE_TIMEOUT) or when the request's signal fires; the socket is destroyed
// on every way out but success, so nothing is left open behind a failed attempt.
const {
  codes: { ERR_PROXY_RESOLVER_STAGE_TIMEOUT },
} = require('../errors');
const { abortError } = require('../deadline');

function stage(socket, what, ms, signal, begin) {
  return new Promise((resolve, reject) => {
    const end = (error, value) => {
      clearTimeout(timer);
      signal.removeEventListener('abort', onAbort);
      socket.removeListener('error', fail);
      socket.removeListener('close', onClose);
      if (error === null) return resolve(value);
      socket.destroy();
      reject(error);
    };
    const fail = (error) => end(error);
    const onClose = () =>
      end(
        Object.assign(new Error(`The proxy closed during ${what}`), {
          code: 'ECONNRESET',
        }),
      );
    const onAbort = () => end(abortError(signal));
    const timer = setTimeout(() => end(new ERR_PROXY_RESOLVER_STAGE_TIMEOUT(what, ms)), ms);
    if (signal.aborted) return onAbort();
    signal.addEventListener('abort', onAbort);
    socket.on('error', fail);
    socket.on('close', onClose);
    begin((value) => end(null, value), fail);
  });
}

module.exports = { stage };
