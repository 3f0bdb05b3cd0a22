'use strict';

// What the agent remembers of the proxies it tried, as a browser does. A proxy that failed while
// a later entry carried the request is bad for `retryMs` and is passed over, unless every entry
// is bad, when all are tried in order. While a proxy that is not known to work is being tried,
// other requests for it wait for that one attempt rather than make their own, so a dead proxy
// sees a bounded number of attempts however many requests arrive together.
class BadProxies {
  #retryMs;
  #badUntil = new Map(); // key → time after which it is tried again
  #working = new Set(); // keys whose last attempt connected
  #trials = new Map(); // key → promise of the failure of the attempt in flight, or null
  #failures = new Map(); // key → { error, at } of its last failed trial, until one works

  #failedProxy;

  // `failedProxy(error)`: whether the error shows the proxy failing (not an answer it gave, nor
  // the request's own abort, which say nothing of the proxy to the requests that wait).
  constructor(retryMs, failedProxy) {
    this.#retryMs = retryMs;
    this.#failedProxy = failedProxy;
  }

  get retryMs() {
    return this.#retryMs;
  }

  isBad(key) {
    const until = this.#badUntil.get(key);
    if (until === undefined) return false;
    if (Date.now() < until) return true;
    this.#badUntil.delete(key);
    return false;
  }

  // The entries to try, in order: the bad ones left out, unless that would leave none.
  order(entries) {
    if (this.#badUntil.size === 0) return entries;
    const good = entries.filter((entry) => !this.isBad(entry.key));
    return good.length > 0 ? good : entries;
  }

  // Runs `attempt()` for the proxy `key`, or, while another request's attempt on a proxy not
  // known to work is in flight, waits for it: its failure is this request's too. Answers what
  // `attempt()` answers. `proof(result)`, where given, is a promise that settles once what it
  // answered shows the proxy working or failing (an http: target's proxy is sent the request as
  // soon as it connects, and works once it answers): the trial stays open until then. `since`:
  // when the request came (performance.now()); a request that came before a trial failed shares
  // that failure, as those that waited for it do, however long its own route took to resolve.
  async attempt(key, attempt, { proof, since } = {}) {
    const failed = this.#failures.get(key);
    if (failed !== undefined && since !== undefined && since <= failed.at) throw failed.error;
    for (;;) {
      const trial = this.#trials.get(key);
      if (trial === undefined || this.#working.has(key)) break;
      const failure = await trial;
      if (failure !== null) throw failure;
    }
    if (this.#working.has(key)) return this.#settle(key, attempt());
    let report;
    const trial = new Promise((resolve) => (report = resolve));
    this.#trials.set(key, trial);
    const end = (failure) => {
      if (failure === null) this.#failures.delete(key);
      else this.#failures.set(key, { error: failure, at: performance.now() });
      report(failure);
      if (this.#trials.get(key) === trial) this.#trials.delete(key);
    };
    let result;
    try {
      result = await attempt();
    } catch (error) {
      if (this.#failedProxy(error)) this.#working.delete(key);
      end(this.#failedProxy(error) ? error : null);
      throw error;
    }
    if (proof === undefined) {
      this.#working.add(key);
      end(null);
      return result;
    }
    proof(result).then(
      () => {
        this.#working.add(key);
        end(null);
      },
      (error) => {
        this.#working.delete(key);
        end(error);
      },
    );
    return result;
  }

  async #settle(key, attempted) {
    try {
      const result = await attempted;
      this.#working.add(key);
      return result;
    } catch (error) {
      if (this.#failedProxy(error)) this.#working.delete(key);
      throw error;
    }
  }

  // The proxies that failed for a request that a later entry then carried.
  markBad(keys) {
    const until = Date.now() + this.#retryMs;
    for (const key of keys) this.#badUntil.set(key, until);
  }

  clear() {
    this.#failures.clear();
    this.#badUntil.clear();
    this.#working.clear();
  }
}

module.exports = { BadProxies };
