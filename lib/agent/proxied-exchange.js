'use strict';

// An http: request through a proxy goes out on the proxy's socket as soon as it has one, before
// anything is known of the proxy: it may answer 407, or hang up without a byte of answer. So the
// request does not get the proxy's socket itself but this stream in front of it, which passes
// bytes both ways and, for each request until its answer's head arrives, keeps a copy of what
// the request wrote (its head and up to 64 KiB of body in all):
// - a 407 that the authentication can answer, once the request has been written whole and the
//   proxy keeps the connection: its body is read past, and the copy goes again on the same
//   socket with the next leg's Proxy-Authorization; so on until another answer, which passes on
//   as the request's (a 407 that no scheme is left for among them);
// - a hang-up before any byte of the first answer on this connection, or silence past the
//   proxy-answer deadline: the proxy is marked bad and the copy goes to the next entry of the
//   route (in the origin form and without Proxy-Authorization when that is DIRECT or SOCKS),
//   whose socket this stream then fronts; what the request writes meanwhile waits for it.
// A request longer than the copy may be is not sent again: its 407 is the answer, its hang-up
// or silence its error. Each leg the agent sends again has the proxy-answer deadline.
const { Duplex } = require('node:stream');
const {
  codes: { ERR_PROXY_RESOLVER_STAGE_TIMEOUT },
} = require('../errors');
const { readHead, bodyLength, keepsConnection, ReceivedBytes } = require('./proxy-answer');
const { takesRequests } = require('./entry-connections');

const MOST_COPIED_BYTES = 64 * 1024;

// The copied request with its head changed for its next try: its Proxy-Authorization replaced
// (or removed), its request line in the origin form for a server reached directly.
function retold(copy, { authorization, originForm }) {
  const bytes = Buffer.concat(
    copy.map((piece) => (Array.isArray(piece) ? Buffer.from(...piece) : piece)),
  );
  const end = bytes.indexOf('\r\n\r\n');
  if (end === -1) return bytes;
  const [requestLine, ...fields] = bytes.toString('latin1', 0, end).split('\r\n');
  const kept = fields.filter((field) => !/^proxy-authorization\s*:/i.test(field));
  if (authorization !== undefined) kept.push(`Proxy-Authorization: ${authorization}`);
  let line = requestLine;
  if (originForm) {
    const [method, target, version] = requestLine.split(' ');
    const { pathname, search } = new URL(target);
    line = `${method} ${pathname}${search} ${version}`;
  }
  return Buffer.concat([Buffer.from([line, ...kept].join('\r\n'), 'latin1'), bytes.subarray(end)]);
}

const noAnswer = () => new Error('no HTTP answer');

// `hooks`: { timeouts, conversation(entry), basicFor(entry), hungUp(entry),
// fallback(entry, error, signal) → promise of { socket, entry } through a later entry }.
class ProxiedExchange extends Duplex {
  #socket;
  #entry;
  #hooks;
  #listeners;
  #stopped = new AbortController();
  #fresh = true; // no answer has come on this connection yet
  #guarding = false;
  #copy = []; // what the request wrote: buffers, and [text, encoding] for its strings
  #copied = 0;
  #received = new ReceivedBytes();
  #conversation;
  #writtenWhole;
  #sentLeg = false;
  #authenticating = false; // a 407 held while the next leg is made
  #moving = false; // between a hang-up and the next entry's socket
  #ended = false;
  #timer;
  #unreferenced = false;
  #waitingWrite; // the callback of a write the socket has yet to drain
  #held; // a write made while moving: { chunk (null when the copy has it), encoding, callback }
  #idleMs = 0;

  constructor(socket, entry, hooks) {
    // The head comes as a string, which the socket takes as it is: turned into bytes here, it
    // would cost every request a copy of it.
    super({ allowHalfOpen: false, decodeStrings: false });
    this.#hooks = hooks;
    this.#attach(socket, entry);
  }

  // A request starts on this stream: watched until its answer's head. `writtenWhole()` tells
  // whether its client has written all of it (by default, Node's request on this socket).
  begin(writtenWhole = () => this._httpMessage?.writableEnded === true) {
    this.#writtenWhole = writtenWhole;
    this.#guarding = true;
    this.#copy = [];
    this.#copied = 0;
    this.#received.clear();
    this.#sentLeg = false;
    // A kept connection answered before, and its next answer comes in the server's own time.
    if (this.#fresh) this.#awaitAnswer();
  }

  // The entry whose socket this stream fronts now.
  get entry() {
    return this.#entry;
  }

  get timeout() {
    return this.#idleMs;
  }

  setTimeout(ms, callback) {
    this.#idleMs = ms;
    this.#socket.setTimeout(ms);
    if (callback) this.once('timeout', callback);
    return this;
  }

  setKeepAlive(...args) {
    this.#socket.setKeepAlive?.(...args);
    return this;
  }

  setNoDelay(...args) {
    this.#socket.setNoDelay?.(...args);
    return this;
  }

  ref() {
    this.#unreferenced = false;
    this.#socket.ref();
    return this;
  }

  unref() {
    this.#unreferenced = true;
    this.#socket.unref();
    return this;
  }

  address() {
    return this.#socket.address();
  }

  get remoteAddress() {
    return this.#socket.remoteAddress;
  }

  get remotePort() {
    return this.#socket.remotePort;
  }

  get remoteFamily() {
    return this.#socket.remoteFamily;
  }

  get localAddress() {
    return this.#socket.localAddress;
  }

  get localPort() {
    return this.#socket.localPort;
  }

  get connecting() {
    return false;
  }

  _write(chunk, encoding, callback) {
    const copied = this.#keep(chunk, encoding);
    // A proxy answers once it has the request: the deadline counts from the request's last write.
    this.#timer?.refresh();
    // Taken once the next entry's socket is there: with the copy, or after it.
    if (this.#moving) {
      this.#held = { chunk: copied ? null : chunk, encoding, callback };
      return;
    }
    this.#writeOut(chunk, encoding, callback);
  }

  // Whether the copy holds these bytes; once it cannot hold them all, it holds no whole request.
  #keep(chunk, encoding) {
    const text = typeof chunk === 'string';
    const length = text ? Buffer.byteLength(chunk, encoding) : chunk.length;
    if (!this.#guarding || this.#copied + length > MOST_COPIED_BYTES) {
      if (this.#guarding) this.#copied = Number.POSITIVE_INFINITY;
      return false;
    }
    this.#copy.push(text ? [chunk, encoding] : chunk);
    this.#copied += length;
    return true;
  }

  // A failed write is the socket's failure too, which its 'error' reports (a hang-up the next
  // entry may take over among them).
  #writeOut(chunk, encoding, callback) {
    if (this.#socket.write(chunk, encoding)) callback();
    else this.#waitingWrite = callback;
  }

  // The socket took what it was given, or was given up for the next entry's.
  #written() {
    const callback = this.#waitingWrite;
    this.#waitingWrite = undefined;
    callback?.();
  }

  _final(callback) {
    this.#ended = true;
    if (!this.#moving) this.#socket.end();
    callback();
  }

  _read() {
    if (!this.#moving) this.#socket.resume();
  }

  _destroy(error, callback) {
    this.#stopped.abort(error ?? new Error('The request ended'));
    this.#stopTimer();
    this.#conversation?.close();
    this.#socket.destroy();
    // A write held for the next entry's socket, which no longer comes.
    this.#held?.callback();
    this.#held = undefined;
    callback(error);
  }

  #attach(socket, entry) {
    this.#socket = socket;
    this.#entry = entry;
    this.#listeners = {
      data: (chunk) => this.#onData(chunk),
      end: () => this.#onEnd(null),
      error: (error) => this.#onEnd(error),
      close: () => this.#onEnd(null),
      timeout: () => this.emit('timeout'),
      drain: () => this.#written(),
    };
    for (const [name, listener] of Object.entries(this.#listeners)) socket.on(name, listener);
    if (this.#idleMs > 0) socket.setTimeout(this.#idleMs);
    if (this.#unreferenced) socket.unref();
  }

  #detach() {
    for (const [name, listener] of Object.entries(this.#listeners)) {
      this.#socket.removeListener(name, listener);
    }
    // Errors after this one say nothing more.
    this.#socket.on('error', () => {});
  }

  #pass(bytes) {
    if (!this.push(bytes)) this.#socket.pause();
  }

  #onData(chunk) {
    if (!this.#guarding) return this.#pass(chunk);
    const received = this.#received.add(chunk);
    // Most answers are no 407, as their status line tells.
    if (received.length >= 12 && received.toString('latin1', 0, 5) === 'HTTP/') {
      const status = received.toString('latin1', 9, 12);
      if (status !== '407') return this.#answered(Number(status));
    }
    let read;
    try {
      read = readHead(received, noAnswer);
    } catch {
      return this.#answered();
    }
    if (read === null) return undefined;
    const { answer, headLength } = read;
    if (answer.statusCode !== 407 || !this.#repeatable()) return this.#answered(answer.statusCode);
    const after = received.subarray(headLength);
    const length = bodyLength(answer, after);
    if (length === -1) return undefined;
    if (length === null || length !== after.length || !keepsConnection(answer)) {
      return this.#answered(407);
    }
    this.#stopTimer();
    this.#socket.pause();
    this.#authenticating = true;
    this.#authenticate(answer).catch((error) => {
      if (this.#authenticating) this.destroy(error);
    });
    return undefined;
  }

  // Whether the request may go again on this socket: copied whole, and written whole.
  #repeatable() {
    return this.#copied <= MOST_COPIED_BYTES && this.#writtenWhole();
  }

  // The answer's head (and what came with it) goes to the request; the watch ends.
  #answered(statusCode) {
    this.#stopTimer();
    this.#guarding = false;
    this.#fresh = false;
    if (this.#sentLeg && statusCode !== undefined && statusCode !== 407) {
      this.#conversation?.accepted();
    }
    this.#conversation?.close();
    this.#conversation = undefined;
    const received = this.#received.bytes;
    this.#received.clear();
    this.#copy = [];
    this.#pass(received);
  }

  async #authenticate(answer) {
    this.#conversation ??= this.#hooks.conversation(this.#entry);
    const { proxyAnswer } = this.#hooks.timeouts;
    const header = await this.#conversation.next(answer.headers, proxyAnswer, this.#stopped.signal);
    // The proxy went meanwhile, and its 407 with it to the request.
    if (this.destroyed || !this.#authenticating) return;
    this.#authenticating = false;
    if (header === undefined) {
      this.#answered(407);
      this.#socket.resume();
      return;
    }
    this.#received.clear();
    this.#sentLeg = true;
    this.#send(retold(this.#copy, { authorization: header }));
    this.#socket.resume();
  }

  #send(bytes, { direct = false } = {}) {
    this.#socket.write(bytes);
    // A server reached directly answers in its own time, as any request's.
    if (!direct) this.#awaitAnswer();
  }

  // A proxy silent past the deadline is one that hung up unanswered, when nothing came from it.
  #awaitAnswer() {
    const ms = this.#hooks.timeouts.proxyAnswer;
    this.#stopTimer();
    this.#timer = setTimeout(() => {
      const timeout = new ERR_PROXY_RESOLVER_STAGE_TIMEOUT("the proxy's answer", ms);
      if (!this.#unanswered() || !this.#hungUp(timeout)) this.destroy(timeout);
    }, ms);
  }

  #stopTimer() {
    clearTimeout(this.#timer);
    this.#timer = undefined;
  }

  #unanswered() {
    return this.#guarding && this.#fresh && this.#received.length === 0;
  }

  // The proxy is bad; whether the request went on to the next entry.
  #hungUp(error) {
    this.#hooks.hungUp(this.#entry);
    if (this.#copied > MOST_COPIED_BYTES) return false;
    this.#moveOn(error).catch((failure) => this.destroy(failure));
    return true;
  }

  #onEnd(error) {
    if (this.#moving) return;
    // The proxy went while the next leg was made: there is none, so its 407 is the answer.
    if (this.#authenticating) {
      this.#authenticating = false;
      this.#answered(407);
      this.push(null);
      return;
    }
    const hangUp = error === null || ['ECONNRESET', 'EPIPE'].includes(error.code);
    if (hangUp && this.#unanswered() && this.#hungUp(error)) return;
    if (error !== null) this.destroy(error);
    else if (this.#socket.destroyed) this.destroy();
    else this.push(null);
  }

  async #moveOn(error) {
    this.#moving = true;
    this.#stopTimer();
    this.#detach();
    this.#written();
    this.#socket.destroy();
    const cause =
      error ??
      Object.assign(new Error('The proxy closed the connection without an answer'), {
        code: 'ECONNRESET',
      });
    const next = await this.#hooks.fallback(this.#entry, cause, this.#stopped.signal);
    if (this.destroyed) {
      next.socket.destroy();
      return;
    }
    this.#attach(next.socket, next.entry);
    this.#moving = false;
    // A SOCKS proxy carries the bytes to the server, which takes them as if reached directly.
    const direct = !takesRequests(next.entry);
    const authorization = direct ? undefined : this.#hooks.basicFor(next.entry);
    this.#send(retold(this.#copy, { authorization, originForm: direct }), { direct });
    const held = this.#held;
    this.#held = undefined;
    if (held?.chunk) this.#writeOut(held.chunk, held.encoding, held.callback);
    else held?.callback();
    if (this.#ended) this.#socket.end();
  }
}

module.exports = { ProxiedExchange };
