'use strict';

// The entries for each URL, asked of resolveProxy once and kept until the settings change. A
// failed answer is not kept, so the next request asks again.
const { parseEntry } = require('./proxy-entries');

// A process that requests many distinct URLs keeps the latest ones.
const MOST_URLS = 2000;

class RouteCache {
  #resolveProxy;
  #routes = new Map(); // href → promise of parsed entries

  constructor(resolveProxy) {
    this.#resolveProxy = resolveProxy;
  }

  entriesFor(href) {
    let route = this.#routes.get(href);
    if (route === undefined) {
      route = this.#resolveProxy(href).then((entries) => entries.map(parseEntry));
      if (this.#routes.size >= MOST_URLS) this.#routes.delete(this.#routes.keys().next().value);
      this.#routes.set(href, route);
      route.catch(() => {
        if (this.#routes.get(href) === route) this.#routes.delete(href);
      });
    }
    return route;
  }

  clear() {
    this.#routes.clear();
  }
}

module.exports = { RouteCache };
