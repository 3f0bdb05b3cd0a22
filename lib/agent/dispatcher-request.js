'use strict';

// One dispatched request between its caller's handler and the client of the connection that
// carries it. The caller's handler is told onConnect at once, so that its abort (a fetch's
// signal, request()'s signal) ends the request in every stage: the route's resolution, the wait
// for a connection, each connection attempt, and the request on its socket. Then the client's
// calls are passed on, but for a failure before the request went out, which its sender may take
// back to send the request again on another connection.
const {
  errors: { RequestAbortedError },
} = require('undici');

class DispatchedRequest {
  #handler;
  // Made when a stage first needs the signal: a request on a kept connection never does.
  #controller = null;
  #reason = undefined;
  #finished = false;
  // The leg on a connection's client: its abort once the request is written, whether it was,
  // and the sender's `settled(error, sent)`, which answers true when it sends the request again.
  #abortLeg = null;
  #sent = false;
  #written = false;
  #settled = null;

  constructor(handler) {
    this.#handler = handler;
  }

  get signal() {
    if (this.#controller === null) {
      this.#controller = new AbortController();
      if (this.#reason !== undefined) this.#controller.abort(this.#reason);
    }
    return this.#controller.signal;
  }

  get finished() {
    return this.#finished;
  }

  // Whether the client has written the whole request on its connection.
  get written() {
    return this.#written;
  }

  start() {
    try {
      this.#handler.onConnect((reason) => this.abort(reason));
    } catch (error) {
      this.fail(error);
    }
  }

  abort(reason = new RequestAbortedError()) {
    if (this.#finished) return;
    if (this.#abortLeg !== null) return this.#abortLeg(reason);
    this.#reason = reason;
    this.#controller?.abort(reason);
    this.fail(reason);
  }

  // The request ends with `error` unless it has ended.
  fail(error) {
    if (this.#finished) return;
    this.#finished = true;
    this.#handler.onError(error);
  }

  send(client, opts, settled) {
    this.#abortLeg = null;
    this.#sent = false;
    this.#written = false;
    this.#settled = settled;
    client.dispatch(opts, this);
  }

  // The client's calls.

  onConnect(abort) {
    this.#sent = true;
    if (this.#finished) return abort(this.#reason ?? new RequestAbortedError());
    this.#abortLeg = abort;
  }

  onResponseStarted() {
    return this.#handler.onResponseStarted?.();
  }

  onHeaders(statusCode, headers, resume, statusText) {
    return this.#handler.onHeaders(statusCode, headers, resume, statusText);
  }

  onData(chunk) {
    return this.#handler.onData(chunk);
  }

  onBodySent(chunk, sent, total) {
    return this.#handler.onBodySent?.(chunk, sent, total);
  }

  onRequestSent() {
    this.#written = true;
    return this.#handler.onRequestSent?.();
  }

  onComplete(trailers) {
    this.#settle(null);
    if (this.#finished) return;
    this.#finished = true;
    this.#handler.onComplete(trailers);
  }

  onUpgrade(statusCode, headers, socket) {
    this.#settle(null);
    this.#finished = true;
    this.#handler.onUpgrade(statusCode, headers, socket);
  }

  onError(error) {
    if (this.#settle(error)) return;
    this.fail(error);
  }

  #settle(error) {
    const settled = this.#settled;
    this.#settled = null;
    return settled?.(error, this.#sent) === true;
  }
}

module.exports = { DispatchedRequest };
