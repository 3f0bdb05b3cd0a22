'use strict';

// One socket that the route connector made (to a proxy, through a tunnel, or to the target),
// with an undici Client of its own that speaks HTTP/1.1 on it. The client never makes another:
// once the socket has closed, a request it still holds fails unsent, marked so that the
// dispatcher sends it on another connection.
const { Client } = require('undici');
const { hostPort } = require('./connections');

const UNSENT = Symbol('closed before the request was sent');
// As a TCP keep-alive probe is spaced by undici's own connector.
const KEEP_ALIVE_DELAY = 60_000;

function closedUnsent() {
  return Object.assign(new Error('The connection closed before the request was sent'), {
    code: 'ECONNRESET',
    [UNSENT]: true,
  });
}

class Connection {
  // The stream in front of a proxy's socket for http: requests, if the socket is one.
  exchange;
  // Whether it may carry later requests, and how many it has carried.
  uses = 0;
  closed = false;
  client;
  // The dispatcher's pool that holds it.
  pool;

  #entry;
  #keep;
  #unused;
  #onClosed;

  // `carried`: the route connector's { socket, entry } with the exchange in front of the socket,
  // if any; `onClosed(connection)` once, when the socket has closed or the connection was
  // destroyed.
  constructor({ socket, entry, exchange }, { keep, target, clientOptions, onClosed }) {
    this.#entry = entry;
    this.exchange = exchange;
    this.#keep = keep;
    this.#onClosed = onClosed;
    socket.setNoDelay(true);
    socket.setKeepAlive(true, KEEP_ALIVE_DELAY);
    this.#unused = socket;
    const peer = entry.kind === 'DIRECT' ? target.hostPort : hostPort(entry.host, entry.port);
    this.client = new Client(`http://${peer}`, {
      ...clientOptions,
      connect: (_, callback) => {
        const given = this.#unused;
        this.#unused = null;
        if (given === null || given.destroyed) callback(closedUnsent());
        else callback(null, given);
      },
    });
    this.client.on('disconnect', () => {
      if (this.closed) return;
      this.#ended();
      this.client.destroy(closedUnsent()).catch(() => {});
    });
  }

  // The entry whose socket carries the requests now: a later one than the first, once the first
  // hung up on a request.
  get entry() {
    return this.exchange?.entry ?? this.#entry;
  }

  // A connection whose request moved to a later entry is for that request only.
  get keep() {
    return this.#keep && this.entry === this.#entry;
  }

  // Not kept once its request in flight, if any, has ended.
  keepNoLonger() {
    this.#keep = false;
  }

  // After the request in flight, if any; a socket that never carried one has none.
  close() {
    if (this.uses === 0) this.destroy();
    else if (!this.closed) this.client.close().catch(() => {});
  }

  destroy() {
    this.#unused?.destroy();
    this.#unused = null;
    this.#ended();
    return this.client.destroy().catch(() => {});
  }

  #ended() {
    if (this.closed) return;
    this.closed = true;
    this.#onClosed(this);
  }
}

const closedBeforeSending = (error) => error?.[UNSENT] === true;

module.exports = { Connection, closedBeforeSending };
