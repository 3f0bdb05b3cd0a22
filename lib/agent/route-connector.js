'use strict';

// What every client of the system's proxy settings shares: the route of a URL (its entries from
// resolveProxy, the bad ones moved aside), the connection through the first entry that reaches
// the target, falling back in order, the TLS with an https: target over it, the Basic
// credentials of each proxy and the forgetting of all of it when the settings change.
const tls = require('node:tls');
const { debuglog } = require('node:util');
const {
  codes: { ERR_PROXY_RESOLVER_NO_ROUTE, ERR_PROXY_RESOLVER_UNSUPPORTED_ENTRY },
} = require('../errors');
const { RouteCache } = require('./route-cache');
const { BadProxies } = require('./bad-proxies');
const { connectTls } = require('./connections');
const { reachThrough } = require('./entry-connections');

const debug = debuglog('proxy-resolver');

// A failure of the target itself, reached through a working route: no other entry is tried.
const TARGET_FAILED = Symbol('target failed');

// The proxy did not fail when it answered, nor when the request was given up.
const failedProxy = (error) =>
  error.code !== 'ERR_PROXY_RESOLVER_TUNNEL_REFUSED' &&
  error.code !== 'ABORT_ERR' &&
  error[TARGET_FAILED] !== true;

class RouteConnector {
  #routes;
  #bad;
  #timeouts;
  #credentials;
  #ca;
  #watcher;
  #authorizations = new Map(); // proxy key → promise of its Proxy-Authorization or undefined

  constructor(api, { timeouts, badProxyRetryMs, credentials, ca }) {
    this.#timeouts = timeouts;
    this.#credentials = credentials;
    this.#ca = ca === undefined ? undefined : [...tls.rootCertificates, ...ca];
    this.#routes = new RouteCache(api.resolveProxy);
    this.#bad = new BadProxies(badProxyRetryMs, failedProxy);
    this.#watcher = api
      .watchProxySettings(() => this.#settingsChanged(), {
        onError: (error) => debug('settings watch failed: %s', error.message),
      })
      .unref();
  }

  get ca() {
    return this.#ca;
  }

  // `target`: { protocol, secure, host, port, origin, href }. Answers { candidates, skipped }:
  // the entries to try in order, and those passed over with the reason.
  async route(target) {
    return (
      this.knownRoute(target) ?? this.#routeOf(target, await this.#routes.entriesFor(target.href))
    );
  }

  // The route of a URL whose entries are known, at once; undefined for one not asked yet.
  knownRoute(target) {
    const entries = this.#routes.knownEntries(target.href);
    return entries === undefined ? undefined : this.#routeOf(target, entries);
  }

  #routeOf(target, entries) {
    const skipped = entries
      .filter((entry) => !entry.supported)
      .map(({ label, kind }) => ({
        entry: label,
        error: new ERR_PROXY_RESOLVER_UNSUPPORTED_ENTRY(kind),
      }));
    const candidates = this.#bad.order(entries.filter((entry) => entry.supported));
    // Asked for every request: the labels are joined only for a debug line that is printed.
    if (debug.enabled) {
      debug('route %s: %s', target.origin, candidates.map((entry) => entry.label).join(', '));
    }
    return { candidates, skipped };
  }

  // The socket of the first of `route.candidates` that reaches the target (TLS with it for an
  // https: target, shaped by `targetTls`), with the entry that carried it and, for an http:
  // target through a proxy, the Proxy-Authorization its requests take.
  async connect(route, targetTls) {
    const { target, candidates, signal } = route;
    const attempts = [...route.skipped];
    const failed = [];
    for (const entry of candidates) {
      let socket;
      try {
        socket = await this.#through(entry, target, targetTls, signal);
      } catch (error) {
        if (signal.aborted || !failedProxy(error)) throw error;
        debug(
          'fallback %s: %s failed (%s)',
          target.origin,
          entry.label,
          error.code ?? error.message,
        );
        attempts.push({ entry: entry.label, error });
        if (entry.kind !== 'DIRECT') failed.push(entry.key);
        continue;
      }
      if (failed.length > 0) {
        this.markBad(failed);
        debug('bad proxies for %d ms: %s', this.#bad.retryMs, failed.join(', '));
      }
      const throughProxy = !target.secure && entry.kind !== 'DIRECT';
      const authorization = throughProxy ? await this.#authorization(entry) : undefined;
      debug('carried %s: %s', target.origin, entry.label);
      return { socket, entry, authorization };
    }
    throw noRoute(target, attempts);
  }

  get badProxyRetryMs() {
    return this.#bad.retryMs;
  }

  markBad(keys) {
    this.#bad.markBad(keys);
  }

  close() {
    this.#watcher.close();
  }

  async #through(entry, target, targetTls, signal) {
    const timeouts = this.#timeouts;
    const context = { target, signal, timeouts, proxyTls: this.#proxyTls() };
    const socket =
      entry.kind === 'DIRECT'
        ? await reachThrough(entry, context)
        : await this.#bad.attempt(entry.key, async () =>
            reachThrough(entry, { ...context, authorization: await this.#authorization(entry) }),
          );
    if (!target.secure) return socket;
    const tlsOptions = { ALPNProtocols: ['http/1.1'], ca: this.#ca, ...targetTls };
    try {
      return await connectTls(
        socket,
        target.host,
        target.port,
        tlsOptions,
        timeouts.connect,
        signal,
      );
    } catch (error) {
      error[TARGET_FAILED] = true;
      throw error;
    }
  }

  #proxyTls() {
    return { ALPNProtocols: ['http/1.1'], ca: this.#ca };
  }

  // Basic, from credentials(proxy) or the user written in the proxy's URL; asked once a proxy
  // until the settings change.
  #authorization(entry) {
    let authorization = this.#authorizations.get(entry.key);
    if (authorization === undefined) {
      authorization = this.#askCredentials(entry);
      this.#authorizations.set(entry.key, authorization);
      authorization.catch(() => this.#authorizations.delete(entry.key));
    }
    return authorization;
  }

  async #askCredentials({ kind, host, port, url, writtenCredentials }) {
    const given = (await this.#credentials?.({ kind, host, port, url })) ?? writtenCredentials;
    if (given === undefined || given === null) return undefined;
    const { username, password = '' } = given;
    return `Basic ${Buffer.from(`${username}:${password}`).toString('base64')}`;
  }

  #settingsChanged() {
    debug('settings changed: routes and bad proxies forgotten');
    this.#routes.clear();
    this.#bad.clear();
    this.#authorizations.clear();
  }
}

function noRoute(target, attempts) {
  return Object.assign(new ERR_PROXY_RESOLVER_NO_ROUTE(target.origin, attempts), { attempts });
}

module.exports = { RouteConnector, noRoute };
