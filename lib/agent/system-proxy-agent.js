'use strict';

// The agent: one http.Agent for http: and https: requests, each sent where the system's proxy
// settings say. The route connector finds the route of a URL and the socket through it; Node's
// own pooling keeps the sockets, by a name that holds the route.
const http = require('node:http');
const https = require('node:https');
const { RouteConnector, noRoute } = require('./route-connector');
const { targetTlsOptions } = require('./connections');
const { absoluteForm } = require('./entry-connections');
const { holdUntilShaped, inOriginForm } = require('./request-form');
const { requestEnding, watchStageTimeout } = require('./request-events');
const { ProxiedExchange } = require('./proxied-exchange');

const ROUTE = Symbol('route');
// The entry that carried a socket, and whether it was a later one than its route's first: such a
// socket is used for its request only, as its pool, named after the first entry, is for sockets
// through that one.
const CARRIER = Symbol('carrier');
// The settings a socket was reached under, counted by change.
const SETTINGS = Symbol('settings');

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
  const href = `${origin}${options.path ?? '/'}`;
  // Its Upgrade header is among those given with the request, set before the agent has it.
  const upgrade = !secure && req.hasHeader('upgrade');
  return { protocol, secure, host, port, origin, href, upgrade };
}

class SystemProxyAgent extends http.Agent {
  #connector;

  #settings = 0;

  constructor(api, { agentOptions, ...connectorOptions }) {
    super({ keepAlive: true, ...agentOptions });
    this.#connector = new RouteConnector(api, {
      ...connectorOptions,
      onSettingsChange: () => this.#dropProxySockets(),
    });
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
    const ending = requestEnding(req);
    watchStageTimeout(req, options.timeout);
    // A URL asked before has its route at once, and the request its socket as soon as Node's
    // own agent would give one.
    const connector = this.#connector;
    const known = connector.knownRoute(target);
    if (!target.secure) {
      // A route none of whose entries takes requests shapes them alike, whichever carries one:
      // such a request's head need not wait for its socket. An upgrade's waits for its tunnel.
      const alike =
        known !== undefined &&
        !target.upgrade &&
        !known.candidates.some((entry) => absoluteForm(target, entry));
      if (alike) inOriginForm(req);
      else this.#shapeOnSocket(req, target);
    }
    const knownIdentity = known && connector.knownIdentityTag(known.candidates[0]);
    if (knownIdentity !== undefined) {
      return this.#addRouted(req, options, target, ending, known, knownIdentity);
    }
    connector
      .route(target)
      .then(async (routed) => {
        const identity = await connector.identityTag(routed.candidates[0]);
        this.#addRouted(req, options, target, ending, routed, identity);
      })
      // As Node's agent fails a request: a request without a socket emits nothing else.
      .catch((error) => req.onSocket(null, ending.aborted ? ending.reason : error));
  }

  #shapeOnSocket(req, target) {
    const shape = holdUntilShaped(req);
    req.once('socket', (socket) => {
      const { entry } = socket[CARRIER];
      if (socket instanceof ProxiedExchange) socket.begin();
      // A tunnel comes paused from reading the proxy's answer, and the request has just
      // started to listen on it.
      else if (target.upgrade) socket.resume();
      const throughProxy = absoluteForm(target, entry);
      shape(
        target.origin,
        throughProxy ? this.#connector.basicFor(entry) : undefined,
        throughProxy,
      );
    });
  }

  #addRouted(req, options, target, ending, { candidates, skipped }, identity) {
    if (ending.aborted || candidates.length === 0) {
      return req.onSocket(null, ending.aborted ? ending.reason : noRoute(target, skipped));
    }
    const { since } = ending;
    const route = { target, candidates, skipped, first: candidates[0], identity, ending, since };
    // ClientRequest's own copy of the options, made for this request: a spread copy of it
    // would cost as much as the rest of the routing.
    options.port = target.port;
    options[ROUTE] = route;
    super.addRequest(req, options);
  }

  getName(options) {
    const route = options[ROUTE];
    if (route === undefined) return super.getName(options);
    const { target, first, identity } = route;
    // Sockets authenticated as one identity carry no other's requests.
    const as = identity === '' ? '' : ` as ${identity}`;
    // Requests for http: targets share the sockets to their proxy, whatever the target; those
    // that ask for an upgrade go through tunnels, pooled per target as https: ones are.
    if (absoluteForm(target, first)) return `via ${first.key}${as}`;
    const name = target.secure
      ? https.Agent.prototype.getName.call(this, options)
      : super.getName(options);
    return `${target.protocol}${name}|${first.key}${as}`;
  }

  createConnection(options, callback) {
    const route = options[ROUTE];
    this.#connector
      .connect({ ...route, signal: route.ending.signal }, targetTlsOptions(options))
      .then(
        ({ socket, entry }) => {
          // As Node's own agents make their sockets.
          socket.setNoDelay(true);
          const proxied = absoluteForm(route.target, entry);
          const carried = proxied
            ? new ProxiedExchange(socket, entry, this.#connector.exchangeHooks(route))
            : socket;
          carried[CARRIER] = { entry, byFallback: entry !== route.first };
          carried[SETTINGS] = this.#settings;
          callback(null, carried);
        },
        // A request its caller ended fails with the caller's reason, as it would on Node's agent.
        (error) => callback(route.ending.aborted ? route.ending.reason : error),
      );
  }

  keepSocketAlive(socket) {
    const carrier = socket[CARRIER];
    if (carrier !== undefined && !this.#keeps(socket, carrier)) return false;
    return super.keepSocketAlive(socket);
  }

  // Asked as every request ends: a direct socket of its route's first entry is kept at once.
  #keeps(socket, { entry, byFallback }) {
    if (byFallback) return false;
    if (entry.kind === 'DIRECT') return true;
    const movedOn = socket instanceof ProxiedExchange && socket.entry !== entry;
    return !movedOn && socket[SETTINGS] === this.#settings;
  }

  destroy() {
    this.#connector.close();
    super.destroy();
  }

  // After a change, the idle sockets through proxies close and the busy ones are not kept: which
  // URLs a pool would serve next is not known, and asking the new settings again for every URL
  // seen would run a proxy script per URL on each network change, so a proxy the new settings
  // still name costs one new connection instead. Direct sockets stay: their pools serve only
  // routes whose first entry is still DIRECT.
  #dropProxySockets() {
    this.#settings += 1;
    for (const sockets of Object.values(this.freeSockets)) {
      for (const socket of sockets) if (this.#staleProxySocket(socket)) socket.destroy();
    }
  }

  #staleProxySocket(socket) {
    const carrier = socket[CARRIER];
    return (
      carrier !== undefined &&
      carrier.entry.kind !== 'DIRECT' &&
      socket[SETTINGS] !== this.#settings
    );
  }
}

module.exports = { SystemProxyAgent };
