'use strict';

// The dispatcher's connections, in pools named after their routes as the agent names its own:
// an idle connection is taken before a new one is made, a pool opens at most `limit` at once
// and its other requests wait their turn, and a request that is given up stops waiting.
const { Connection } = require('./dispatcher-connection');

class Pool {
  name;
  idle = [];
  open = 0; // connections made or being made
  waiting = []; // { connect, resolve, reject }

  constructor(name) {
    this.name = name;
  }
}

class DispatcherPools {
  #pools = new Map(); // name → Pool
  #all = new Set(); // every connection, to close them all
  #limit;
  #clientOptions;
  #closing = false;

  constructor(limit, clientOptions) {
    this.#limit = limit;
    this.#clientOptions = clientOptions;
  }

  // A connection of the pool `name`: an idle one, or one of `connect()` (a promise of the route
  // connector's answer with `keep` and `target`) when the pool may open another, or the first
  // to come free, unless `request` (its `signal`) is given up first. Answers a connection or a
  // promise of one.
  acquire(name, request, connect) {
    const pool = this.#pool(name);
    const idle = pool.idle.pop();
    if (idle !== undefined) return idle;
    if (pool.open < this.#limit) return this.#open(pool, connect);
    const { signal } = request;
    return new Promise((resolve, reject) => {
      const waiter = { connect, resolve, reject };
      pool.waiting.push(waiter);
      signal.addEventListener('abort', () => {
        const at = pool.waiting.indexOf(waiter);
        if (at !== -1) pool.waiting.splice(at, 1);
        reject(signal.reason);
      });
    });
  }

  // After undici has ended the request on it: kept for the next, or closed. One that never
  // carried a request (its request was given up) holds a socket undici never took: closed.
  release(connection) {
    queueMicrotask(() => {
      if (connection.closed) return;
      if (!connection.keep || this.#closing || connection.uses === 0) return connection.close();
      const { pool } = connection;
      const waiter = pool.waiting.shift();
      if (waiter !== undefined) return waiter.resolve(connection);
      pool.idle.push(connection);
    });
  }

  // After a settings change: the connections through proxies close, idle ones at once, busy
  // ones once their request has ended (see the agent's own, which does the same and says why).
  dropProxyConnections() {
    for (const connection of this.#all) {
      if (connection.entry.kind === 'DIRECT') continue;
      connection.keepNoLonger();
      if (connection.pool.idle.includes(connection)) connection.destroy();
    }
  }

  // Each connection closed once its request has ended; with `destroy`, at once.
  close(destroy) {
    this.#closing = true;
    const closing = [...this.#all].map((connection) => {
      const idle = connection.pool.idle.includes(connection);
      return destroy || idle ? connection.destroy() : connection.close();
    });
    return Promise.all(closing);
  }

  #pool(name) {
    let pool = this.#pools.get(name);
    if (pool === undefined) {
      pool = new Pool(name);
      this.#pools.set(name, pool);
    }
    return pool;
  }

  async #open(pool, connect) {
    pool.open += 1;
    let carried;
    try {
      carried = await connect();
    } catch (error) {
      this.#closed(pool);
      throw error;
    }
    const connection = new Connection(carried, {
      keep: carried.keep,
      target: carried.target,
      clientOptions: this.#clientOptions,
      onClosed: (closed) => {
        this.#all.delete(closed);
        const at = pool.idle.indexOf(closed);
        if (at !== -1) pool.idle.splice(at, 1);
        this.#closed(pool);
      },
    });
    connection.pool = pool;
    this.#all.add(connection);
    return connection;
  }

  // A place freed in the pool: the first waiting request opens a connection in it.
  #closed(pool) {
    pool.open -= 1;
    const waiter = pool.waiting.shift();
    if (waiter !== undefined) {
      this.#open(pool, waiter.connect).then(waiter.resolve, waiter.reject);
    } else if (pool.open === 0 && this.#pools.get(pool.name) === pool) {
      this.#pools.delete(pool.name);
    }
  }
}

module.exports = { DispatcherPools };
