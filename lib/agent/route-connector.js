'use strict';

// What every client of the system's proxy settings shares: the route of a URL (its entries from
// resolveProxy, the bad ones moved aside), the connection through the first entry that reaches
// the target, falling back in order, the TLS with an https: target over it, the Basic
// credentials of each proxy and the forgetting of all of it when the settings change.
const { debuglog } = require('node:util');
const {
  codes: { ERR_PROXY_RESOLVER_NO_ROUTE, ERR_PROXY_RESOLVER_UNSUPPORTED_ENTRY },
} = require('../errors');
const { RouteCache } = require('./route-cache');
const { BadProxies } = require('./bad-proxies');
const { connectTls } = require('./connections');
const { reachThrough, takesRequests } = require('./entry-connections');
const { TrustedRoots } = require('./trusted-roots');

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
  #roots;
  #watcher;
  #onSettingsChange;
  #given = new Map(); // proxy key → promise of its credentials or undefined

  // `onSettingsChange()`: told after the connector has forgotten what the old settings gave.
  constructor(api, options) {
    const { timeouts, badProxyRetryMs, credentials, ca, systemCertificates } = options;
    this.#onSettingsChange = options.onSettingsChange;
    this.#timeouts = timeouts;
    this.#credentials = credentials;
    this.#roots = new TrustedRoots(systemCertificates ? api.systemCertificates : null, ca);
    this.#routes = new RouteCache(api.resolveProxy);
    this.#bad = new BadProxies(badProxyRetryMs, failedProxy);
    this.#watcher = api
      .watchProxySettings(() => this.#settingsChanged(), {
        onError: (error) => debug('settings watch failed: %s', error.message),
      })
      .unref();
  }

  // `target`: { protocol, secure, host, port, origin, href }. Answers { candidates, skipped }:
  // the entries to try in order, and those passed over with the reason.
  async route(target) {
    const entries = await this.#routes.entriesFor(target.href);
    const skipped = entries
      .filter((entry) => !entry.supported)
      .map(({ label, kind }) => ({
        entry: label,
        error: new ERR_PROXY_RESOLVER_UNSUPPORTED_ENTRY(kind),
      }));
    const candidates = this.#bad.order(entries.filter((entry) => entry.supported));
    debug('route %s: %s', target.origin, candidates.map((entry) => entry.label).join(', '));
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
      const throughProxy = !target.secure && takesRequests(entry);
      const authorization = throughProxy
        ? basicAuthorization(await this.#credentialsOf(entry))
        : undefined;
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
    const context = { target, signal, timeouts, proxyTls: () => this.#proxyTls() };
    const socket =
      entry.kind === 'DIRECT'
        ? await reachThrough(entry, context)
        : await this.#bad.attempt(entry.key, async () => {
            const credentials = await this.#credentialsOf(entry);
            const authorization = basicAuthorization(credentials);
            return reachThrough(entry, { ...context, credentials, authorization });
          });
    if (!target.secure) return socket;
    try {
      const tlsOptions = await this.#roots.tlsOptions({
        ALPNProtocols: ['http/1.1'],
        ...targetTls,
      });
      return await connectTls(
        socket,
        target.host,
        target.port,
        tlsOptions,
        timeouts.connect,
        signal,
      );
    } catch (error) {
      // Closed whatever failed: options that TLS could not take would leave it open.
      socket.destroy();
      error[TARGET_FAILED] = true;
      throw error;
    }
  }

  #proxyTls() {
    return this.#roots.tlsOptions({ ALPNProtocols: ['http/1.1'] });
  }

  // From credentials(proxy) or the user written in the proxy's URL; asked once a proxy until
  // the settings change.
  #credentialsOf(entry) {
    let given = this.#given.get(entry.key);
    if (given === undefined) {
      given = this.#askCredentials(entry);
      this.#given.set(entry.key, given);
      given.catch(() => this.#given.delete(entry.key));
    }
    return given;
  }

  async #askCredentials({ kind, host, port, url, writtenCredentials }) {
    const given = (await this.#credentials?.({ kind, host, port, url })) ?? writtenCredentials;
    if (given === undefined || given === null) return undefined;
    const { username, password = '' } = given;
    return { username, password };
  }

  #settingsChanged() {
    debug('settings changed: routes and bad proxies forgotten');
    this.#routes.clear();
    this.#bad.clear();
    this.#given.clear();
    this.#onSettingsChange?.();
  }
}

function basicAuthorization(credentials) {
  if (credentials === undefined) return undefined;
  const { username, password } = credentials;
  return `Basic ${Buffer.from(`${username}:${password}`).toString('base64')}`;
}

function noRoute(target, attempts) {
  return Object.assign(new ERR_PROXY_RESOLVER_NO_ROUTE(target.origin, attempts), { attempts });
}

module.exports = { RouteConnector, noRoute };
