'use strict';

// What a request asks of the agent while it waits for its socket. Its end (destroy(), which its
// signal calls too) stops the work for it at once: before it has a socket, a request emits
// nothing when destroyed, so its destroy is watched until then. Its `timeout` counts from the
// start, as it would on a socket still connecting.

// Whether and why the request ended, and a signal of it, made when a stage first asks for one,
// as a request on a kept socket never does.
class RequestEnding {
  since = performance.now(); // when the request came to the agent
  aborted = false;
  reason = undefined;
  #controller = null;

  get signal() {
    if (this.#controller === null) {
      this.#controller = new AbortController();
      if (this.aborted) this.#controller.abort(this.reason);
    }
    return this.#controller.signal;
  }

  end(reason) {
    if (this.aborted) return;
    this.aborted = true;
    this.reason = reason;
    this.#controller?.abort(reason);
  }
}

// Answers the request's RequestEnding: { aborted, reason, signal }.
function requestEnding(req) {
  const ending = new RequestEnding();
  const destroy = req.destroy;
  req.destroy = function destroyAndStop(error) {
    // Once it has its socket, the request's own destroy ends it; a listener to put that back
    // would cost every request more than this test.
    if (this.socket == null) {
      // As Node words a request ended without an error of its own.
      ending.end(error ?? Object.assign(new Error('socket hang up'), { code: 'ECONNRESET' }));
    }
    return destroy.call(this, error);
  };
  return ending;
}

function watchStageTimeout(req, timeout) {
  if (!(timeout > 0)) return;
  const timer = setTimeout(() => req.emit('timeout'), timeout);
  const clear = () => clearTimeout(timer);
  req.once('socket', clear);
  req.once('close', clear);
}

module.exports = { requestEnding, watchStageTimeout };
