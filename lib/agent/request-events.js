'use strict';

// What a request asks of the agent while it waits for its socket: its end (destroy(), its
// signal, which http.request turns into destroy()) stops the work for it, and its `timeout`
// counts from the start, as it would on a socket still connecting.
function requestSignal(req) {
  const controller = new AbortController();
  const onClose = () => controller.abort(req.errored ?? undefined);
  req.once('close', onClose);
  req.once('socket', () => req.removeListener('close', onClose));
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
