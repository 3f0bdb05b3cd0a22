'use strict';

// What a request asks of the agent while it waits for its socket. Its end (destroy(), which its
// signal calls too) stops the work for it at once: before it has a socket, a request emits
// nothing when destroyed, so its destroy is watched until then. Its `timeout` counts from the
// start, as it would on a socket still connecting.
function requestSignal(req) {
  const controller = new AbortController();
  const destroy = req.destroy;
  req.destroy = function destroyAndStop(error) {
    // As Node words a request ended without an error of its own.
    const reason = error ?? Object.assign(new Error('socket hang up'), { code: 'ECONNRESET' });
    controller.abort(reason);
    return destroy.call(this, error);
  };
  req.once('socket', () => {
    req.destroy = destroy;
  });
  return controller.signal;
}

function watchStageTimeout(req, timeout) {
  if (!(timeout > 0)) return;
  const timer = setTimeout(() => req.emit('timeout'), timeout);
  const clear = () => clearTimeout(timer);
  req.once('socket', clear);
  req.once('close', clear);
}

module.exports = { requestSignal, watchStageTimeout };
