'use strict';

// The agent: one http.Agent for http: and https: requests, each sent where the system's proxy
// settings say. The route of a URL is its entries from resolveProxy, tried in order until one
// reaches the target; Node's own pooling keeps the sockets, by a name that holds the route.
const http = require('node:http');
const https = require('node:https');
const tls = require('node:tls');
const { debuglog } = require('node:util');
const {
  codes: { ERR_PROXY_RESOLVER_NO_ROUTE, ERR_PROXY_RESOLVER_UNSUPPORTED_ENTRY },
} = require('../errors');
const { RouteCache } = require('./route-cache');
const { BadProxies } = require('./bad-proxies');
const { connectTcp, connectTls, hostPort, targetTlsOptions } = require('./connections');
const { openTunnel } = require('./tunnel');
const { holdUntilShaped } = require('./request-form');
const { requestSignal, watchStageTimeout } = require('./request-events');

const debug = debuglog('proxy-resolver');

const ROUTE = Symbol('route');
// A socket that a later entry than the route's first carried is used for its request only: its
// pool, named after the first entry, is for sockets through that one.
const CARRIED_BY_FALLBACK = Symbol('carried by a fallback');
// The entry that carried a socket, and the Proxy-Authorization it was reached with.
const CARRIER = Symbol('carrier');
// A failure of the target itself, reached through a working route: no other entry is tried.
const TARGET_FAILED = Symbol('target failed');

// The proxy did not fail when it answered, nor when the request was given up.
const failedProxy = (error) =>
  error.code !== 'ERR_PROXY_RESOLVER_TUNNEL_REFUSED' &&
  error.code !== 'ABORT_ERR' &&
  error[TARGET_FAILED] !== true;

// http.request and https.request check a request's protocol against its agent's only when the
// agent names one, and take the agent's defaultPort for a request that names no port: this one
// names no protocol, and its defaultPort, which no port can equal, marks a request without one.
const NO_PORT = -1;

function targetOf(req, options) {
  const { protocol } = req;
  const secure = protocol === 'https:';
  const host = options.host;
  const port = options.port === NO_PORT ? (secure ? 443 : 80) : Number(options.port);
  const shownPort = port === (secure ? 443 : 80) ? '' : `:${port}`;
  const origin = `${protocol}//${host.includes(':') ? `[${host}]` : host}${shownPort}`;
  return { protocol, secure, host, port, origin, href: `${origin}${options.path ?? '/'}` };
}

class SystemProxyAgent extends http.Agent {
  #routes;
  #bad;
  #timeouts;
  #credentials;
  #ca;
  #watcher;
  #authorizations = new Map(); // proxy key → promise of its Proxy-Authorization or undefined

  constructor(api, { timeouts, badProxyRetryMs, credentials, ca, agentOptions }) {
    super({ keepAlive: true, ...agentOptions });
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

  // http.Agent's constructor sets both; this agent serves either protocol.
  get protocol() {
    return undefined;
  }

  get defaultPort() {
    return NO_PORT;
  }

  set protocol(_) {}
  set defaultPort(_) {}

  addRequest(req, options) {
    const target = targetOf(req, options);
    // The request's head is not written yet: a Host that ClientRequest built with the mark as
    // its port gets the target's own.
    if (options.port === NO_PORT && String(req.getHeader('host')).endsWith(`:${NO_PORT}`)) {
      req.setHeader('Host', new URL(target.origin).host);
    }
    const signal = requestSignal(req);
    watchStageTimeout(req, options.timeout);
    if (!target.secure) {
      const shape = holdUntilShaped(req);
      req.once('socket', (socket) => {
        const { entry, authorization } = socket[CARRIER];
        shape(target.origin, authorization, entry.kind !== 'DIRECT');
      });
    }
    this.#route(target)
      .then(({ candidates, skipped }) => {
        if (signal.aborted) throw signal.reason;
        if (candidates.length === 0) throw noRoute(target, skipped);
        const [first] = candidates;
        const route = { target, candidates, skipped, first, signal };
        super.addRequest(req, { ...options, port: target.port, [ROUTE]: route });
      })
      // As Node's agent fails a request: a request without a socket emits nothing else.
      .catch((error) => req.onSocket(null, signal.aborted ? signal.reason : error));
  }

  getName(options) {
    const route = options[ROUTE];
    if (route === undefined) return super.getName(options);
    const { target, first } = route;
    // Requests for http: targets share the sockets to their proxy, whatever the target.
    if (first.kind !== 'DIRECT' && !target.secure) return `via ${first.key}`;
    const name = target.secure
      ? https.Agent.prototype.getName.call(this, options)
      : super.getName(options);
    return `${target.protocol}${name}|${first.key}`;
  }

  createConnection(options, callback) {
    const route = options[ROUTE];
    this.#connect(route, options).then(
      (socket) => callback(null, socket),
      // A request its caller ended fails with the caller's reason, as it would on Node's agent.
      (error) => callback(route.signal.aborted ? route.signal.reason : error),
    );
  }

  keepSocketAlive(socket) {
    return socket[CARRIED_BY_FALLBACK] !== true && super.keepSocketAlive(socket);
  }

  destroy() {
    this.#watcher.close();
    super.destroy();
  }

  async #route(target) {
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

  async #connect(route, options) {
    const { target, candidates, signal } = route;
    const attempts = [...route.skipped];
    const failed = [];
    for (const entry of candidates) {
      let socket;
      try {
        socket = await this.#through(entry, target, options, signal);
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
        this.#bad.markBad(failed);
        debug('bad proxies for %d ms: %s', this.#bad.retryMs, failed.join(', '));
      }
      if (entry !== route.first) socket[CARRIED_BY_FALLBACK] = true;
      const throughProxy = !target.secure && entry.kind !== 'DIRECT';
      const authorization = throughProxy ? await this.#authorization(entry) : undefined;
      socket[CARRIER] = { entry, authorization };
      debug('carried %s: %s', target.origin, entry.label);
      if (!target.secure && entry.kind !== 'DIRECT') this.#watchUnanswered(socket, entry);
      return socket;
    }
    throw noRoute(target, attempts);
  }

  async #through(entry, target, options, signal) {
    const { connect, proxyAnswer } = this.#timeouts;
    let socket;
    if (entry.kind === 'DIRECT') {
      socket = await connectTcp(target.host, target.port, connect, signal);
    } else {
      const authorization = await this.#authorization(entry);
      socket = await this.#bad.attempt(entry.key, async () => {
        const reached =
          entry.kind === 'HTTPS'
            ? await connectTls(undefined, entry.host, entry.port, this.#proxyTls(), connect, signal)
            : await connectTcp(entry.host, entry.port, connect, signal);
        if (!target.secure) return reached;
        const headers = authorization === undefined ? {} : { 'Proxy-Authorization': authorization };
        const authority = hostPort(target.host, target.port);
        return openTunnel(reached, authority, headers, proxyAnswer, signal);
      });
    }
    if (!target.secure) return socket;
    const tlsOptions = { ALPNProtocols: ['http/1.1'], ca: this.#ca, ...targetTlsOptions(options) };
    try {
      return await connectTls(socket, target.host, target.port, tlsOptions, connect, signal);
    } catch (error) {
      error[TARGET_FAILED] = true;
      throw error;
    }
  }

  // An http: request goes out on the proxy's socket as soon as it connects, so a proxy that then
  // hangs up without a byte of answer fails that request; it is marked bad for the ones after.
  #watchUnanswered(socket, entry) {
    const hungUp = (error) => {
      socket.removeListener('end', hungUp);
      socket.removeListener('error', hungUp);
      if (socket.bytesRead > 0 || (error !== undefined && error.code !== 'ECONNRESET')) return;
      this.#bad.markBad([entry.key]);
      debug('bad proxy for %d ms: %s hung up unanswered', this.#bad.retryMs, entry.label);
    };
    socket.once('end', hungUp);
    socket.once('error', hungUp);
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

module.exports = { SystemProxyAgent };
