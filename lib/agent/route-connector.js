'use strict';

// What every client of the system's proxy settings shares: the route of a URL (its entries from
// resolveProxy, the bad ones moved aside), the connection through the first entry that reaches
// the target, falling back in order, the TLS with an https: target over it, each proxy's
// identity and authentication, the roots its TLS trusts, and the forgetting of all of it when
// the settings change.
const { debuglog } = require('node:util');
const {
  codes: { ERR_PROXY_RESOLVER_NO_ROUTE, ERR_PROXY_RESOLVER_UNSUPPORTED_ENTRY },
} = require('../errors');
const { RouteCache } = require('./route-cache');
const { BadProxies } = require('./bad-proxies');
const { connectTls } = require('./connections');
const { reachThrough, takesRequests } = require('./entry-connections');
const { ProxyCredentials } = require('./proxy-credentials');
const { ProxyConversation } = require('./proxy-authentication');
const { TrustedRoots } = require('./trusted-roots');

const debug = debuglog('proxy-resolver');

// A failure of the target itself, reached through a working route: no other entry is tried.
const TARGET_FAILED = Symbol('target failed');

// The proxy did not fail when it answered, nor when the request was given up.
const failedProxy = (error) =>
  error.code !== 'ERR_PROXY_RESOLVER_TUNNEL_REFUSED' &&
  error.code !== 'ERR_PROXY_RESOLVER_TOO_MANY_LEGS' &&
  error.code !== 'ABORT_ERR' &&
  error[TARGET_FAILED] !== true;

class RouteConnector {
  #api;
  #routes;
  #bad;
  #timeouts;
  #credentials;
  #roots;
  #watcher;
  #spns = new Map(); // proxy host → promise of its SPN
  #onSettingsChange;

  // `onSettingsChange()`: told after the connector has forgotten what the old settings gave.
  constructor(api, options) {
    const { timeouts, badProxyRetryMs, credentials, ca, systemCertificates } = options;
    this.#api = api;
    this.#onSettingsChange = options.onSettingsChange;
    this.#timeouts = timeouts;
    this.#credentials = new ProxyCredentials(credentials);
    this.#roots = new TrustedRoots(systemCertificates ? api.systemCertificates : null, ca);
    this.#routes = new RouteCache(api.resolveProxy);
    this.#bad = new BadProxies(badProxyRetryMs, failedProxy);
    this.#watcher = api
      .watchProxySettings(() => this.#settingsChanged(), {
        onError: (error) => debug('settings watch failed: %s', error.message),
      })
      .unref();
  }

  // `target`: { protocol, secure, host, port, origin, href, upgrade }, `upgrade` true for an
  // http: request that asks for one. Answers { candidates, skipped }:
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
    // Asked for every request: most lists have no entry the agent cannot take.
    const allSupported = entries.every((entry) => entry.supported);
    const skipped = allSupported
      ? []
      : entries
          .filter((entry) => !entry.supported)
          .map(({ label, kind }) => ({
            entry: label,
            error: new ERR_PROXY_RESOLVER_UNSUPPORTED_ENTRY(kind),
          }));
    const candidates = this.#bad.order(
      allSupported ? entries : entries.filter((entry) => entry.supported),
    );
    // Asked for every request: the labels are joined only for a debug line that is printed.
    if (debug.enabled) {
      debug('route %s: %s', target.origin, candidates.map((entry) => entry.label).join(', '));
    }
    return { candidates, skipped };
  }

  // The socket of the first of `route.candidates` that reaches the target (TLS with it for an
  // https: target, shaped by `targetTls`), with the entry that carried it. `route.since`: when
  // its request came (performance.now()), which shares the failures of proxies found dead since.
  async connect(route, targetTls) {
    const { target, candidates, signal, since } = route;
    const attempts = [...route.skipped];
    const failed = [];
    for (const entry of candidates) {
      let socket;
      try {
        socket = await this.#through(entry, target, targetTls, signal, since);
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
      debug('carried %s: %s', target.origin, entry.label);
      return { socket, entry };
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

  async #through(entry, target, targetTls, signal, since) {
    const timeouts = this.#timeouts;
    const context = { target, signal, timeouts, proxyTls: () => this.#proxyTls() };
    // A tunnel's 2xx proves its proxy; a request sent to the proxy or through SOCKS, its answer.
    const proof = target.secure || (target.upgrade && takesRequests(entry)) ? undefined : answers;
    const socket =
      entry.kind === 'DIRECT'
        ? await reachThrough(entry, context)
        : await this.#bad.attempt(
            entry.key,
            async () =>
              reachThrough(entry, {
                ...context,
                credentials: (await this.#credentials.identityOf(entry)).identity,
                authorization: this.basicFor(entry),
                converse: () => this.conversation(entry),
              }),
            { proof, since },
          );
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

  // The tag of the identity a proxy is given, for the names of the pools through it.
  async identityTag(entry) {
    if (entry === undefined || entry.kind === 'DIRECT') return '';
    return (await this.#credentials.identityOf(entry)).tag;
  }

  // The same, at once, once it has been asked; undefined before.
  knownIdentityTag(entry) {
    if (entry === undefined || entry.kind === 'DIRECT') return '';
    return this.#credentials.knownTagOf(entry);
  }

  // The Basic Proxy-Authorization that a proxy took before, for a first try.
  basicFor(entry) {
    return this.#credentials.basicFor(entry);
  }

  // A new authentication with the proxy of `entry`, for one connection; closed by its user.
  conversation(entry) {
    const credentials = this.#credentials;
    return new ProxyConversation(entry.label, {
      identity: async () => (await credentials.identityOf(entry)).identity,
      spn: () => this.#spnOf(entry.host),
      createNegotiateContext: (options) => this.#api.createNegotiateContext(options),
      accepted: (scheme, header) => credentials.accepted(entry, scheme, header),
    });
  }

  // What the stream in front of an http: request's proxy socket asks (see ProxiedExchange), for
  // a connection that `route` ({ target, candidates, skipped }) opened.
  exchangeHooks(route) {
    return {
      timeouts: this.#timeouts,
      conversation: (entry) => this.conversation(entry),
      basicFor: (entry) => this.basicFor(entry),
      hungUp: (entry) => {
        this.markBad([entry.key]);
        debug('bad proxy for %d ms: %s hung up unanswered', this.#bad.retryMs, entry.label);
      },
      // The entries after the one that hung up, that one's failure listed first.
      fallback: async (entry, error, signal) => {
        const later = route.candidates.slice(route.candidates.indexOf(entry) + 1);
        const skipped = [...route.skipped, { entry: entry.label, error }];
        if (later.length === 0) throw noRoute(route.target, skipped);
        const next = await this.connect({ ...route, candidates: later, skipped, signal }, {});
        debug('sent again %s: %s', route.target.origin, next.entry.label);
        return next;
      },
    };
  }

  #spnOf(host) {
    let spn = this.#spns.get(host);
    if (spn === undefined) {
      spn = this.#api.spnForProxy(host);
      this.#spns.set(host, spn);
      spn.catch(() => this.#spns.delete(host));
    }
    return spn;
  }

  #settingsChanged() {
    debug('settings changed: routes and bad proxies forgotten');
    this.#routes.clear();
    this.#bad.clear();
    this.#credentials.clear();
    this.#spns.clear();
    this.#onSettingsChange?.();
  }
}

// An http: target's request goes out as soon as TCP connects: the proxy works once it answers.
function answers(socket) {
  return new Promise((resolve, reject) => {
    const settle = () => {
      socket.removeListener('data', answered);
      socket.removeListener('close', closed);
    };
    const answered = () => {
      settle();
      resolve();
    };
    const closed = () => {
      settle();
      const error = new Error('The proxy closed the connection without an answer');
      reject(Object.assign(error, { code: 'ECONNRESET' }));
    };
    socket.prependListener('data', answered);
    socket.once('close', closed);
  });
}

function noRoute(target, attempts) {
  return Object.assign(new ERR_PROXY_RESOLVER_NO_ROUTE(target.origin, attempts), { attempts });
}

module.exports = { RouteConnector, noRoute };
