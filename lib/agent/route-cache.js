'use strict';

// The entries for each URL, asked of resolveProxy once and kept until the settings change. A
// failed answer is not kept, so the next request asks again.
const { parseEntry } = require('./proxy-entries');

// A process that requests many distinct URLs keeps the latest ones.
const MOST_URLS = 2000;

class RouteCache {
  #resolveProxy;
  #routes = new Map(); // href → promise of parsed entries
  #known = new Map(); // href → parsed entries, once resolveProxy has answered

  constructor(resolveProxy) {
    this.#resolveProxy = resolveProxy;
  }

  entriesFor(href) {
    let route = this.#routes.get(href);
    if (route === undefined) {
      route = this.#resolveProxy(href).then((entries) => {
        const parsed = entries.map(parseEntry);
        // Not for a request asked before a change emptied the cache.
        if (this.#routes.get(href) === route) this.#known.set(href, parsed);
        return parsed;
      });
      if (this.#routes.size >= MOST_URLS) {
        const oldest = this.#routes.keys().next().value;
        this.#routes.delete(oldest);
        this.#known.delete(oldest);
      }
      this.#routes.set(href, route);
      route.catch(() => {
        if (this.#routes.get(href) === route) this.#routes.delete(href);
      });
    }
    return route;
  }

  // The entries of a URL resolveProxy has answered for, without waiting; undefined before.
  knownEntries(href) {
    return this.#known.get(href);
  }

  clear() {
    this.#routes.clear();
    this.#known.clear();
  }
}

module.exports = { RouteCache };
