'use strict';

// The agent: one http.Agent for http: and https: requests, each sent where the system's proxy
// settings say. The route connector finds the route of a URL and the socket through it; Node's
// own pooling keeps the sockets, by a name that holds the route.
const http = require('node:http');
const https = require('node:https');
const { RouteConnector, noRoute } = require('./route-connector');
const { targetTlsOptions } = require('./connections');
const { holdUntilShaped } = require('./request-form');
const { requestEnding, watchStageTimeout } = require('./request-events');
const { watchUnanswered } = require('./unanswered-proxy');

const ROUTE = Symbol('route');
// A socket that a later entry than the route's first carried is used for its request only: its
// pool, named after the first entry, is for sockets through that one.
const CARRIED_BY_FALLBACK = Symbol('carried by a fallback');
// The entry that carried a socket, and the Proxy-Authorization it was reached with.
const CARRIER = Symbol('carrier');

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
  #connector;

  constructor(api, { timeouts, badProxyRetryMs, credentials, ca, agentOptions }) {
    super({ keepAlive: true, ...agentOptions });
    this.#connector = new RouteConnector(api, { timeouts, badProxyRetryMs, credentials, ca });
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
    if (!target.secure) {
      const shape = holdUntilShaped(req);
      req.once('socket', (socket) => {
        const { entry, authorization } = socket[CARRIER];
        shape(target.origin, authorization, entry.kind !== 'DIRECT');
      });
    }
    // A URL asked before has its route at once, and the request its socket as soon as Node's
    // own agent would give one.
    const known = this.#connector.knownRoute(target);
    if (known !== undefined) return this.#addRouted(req, options, target, ending, known);
    this.#connector
      .route(target)
      .then((routed) => this.#addRouted(req, options, target, ending, routed))
      // As Node's agent fails a request: a request without a socket emits nothing else.
      .catch((error) => req.onSocket(null, ending.aborted ? ending.reason : error));
  }

  #addRouted(req, options, target, ending, { candidates, skipped }) {
    if (ending.aborted || candidates.length === 0) {
      return req.onSocket(null, ending.aborted ? ending.reason : noRoute(target, skipped));
    }
    const route = { target, candidates, skipped, first: candidates[0], ending };
    // ClientRequest's own copy of the options, made for this request: a spread copy of it
    // would cost as much as the rest of the routing.
    options.port = target.port;
    options[ROUTE] = route;
    super.addRequest(req, options);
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
    this.#connector
      .connect({ ...route, signal: route.ending.signal }, targetTlsOptions(options))
      .then(
        ({ socket, entry, authorization }) => {
          // As Node's own agents make their sockets.
          socket.setNoDelay(true);
          if (entry !== route.first) socket[CARRIED_BY_FALLBACK] = true;
          socket[CARRIER] = { entry, authorization };
          if (!route.target.secure && entry.kind !== 'DIRECT')
            watchUnanswered(socket, entry, this.#connector);
          callback(null, socket);
        },
        // A request its caller ended fails with the caller's reason, as it would on Node's agent.
        (error) => callback(route.ending.aborted ? route.ending.reason : error),
      );
  }

  keepSocketAlive(socket) {
    return socket[CARRIED_BY_FALLBACK] !== true && super.keepSocketAlive(socket);
  }

  destroy() {
    this.#connector.close();
    super.destroy();
  }
}

module.exports = { SystemProxyAgent };
