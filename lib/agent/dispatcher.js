'use strict';

// The dispatcher: an undici Dispatcher for fetch (Node's own and undici's), each request sent
// where the system's proxy settings say. The route connector finds the route of a URL and the
// socket through it, as it does for the agent; each socket gets an undici Client of its own, in
// pools named as the agent names its own, so that a request is shaped for the entry that carried
// its connection (an http: target's absolute form and Proxy-Authorization through a proxy).
const {
  Dispatcher,
  RedirectHandler,
  errors: { ClientClosedError, ClientDestroyedError, InvalidArgumentError },
} = require('undici');
const { RouteConnector, noRoute } = require('./route-connector');
const { DispatcherPools } = require('./dispatcher-pools');
const { DispatchedRequest } = require('./dispatcher-request');
const { Connection, closedBeforeSending } = require('./dispatcher-connection');
const { targetOf, upgradeTargetOf, upgradeAsked, shapeRequest } = require('./dispatcher-form');
const { ProxiedExchange } = require('./proxied-exchange');
const { absoluteForm } = require('./entry-connections');

// The pool of a route, as the agent names it: requests for http: targets share the sockets to
// their proxy, whatever the target, but for upgrades, which go through tunnels pooled per target
// as https: ones are; sockets authenticated as one identity carry no other's.
function poolName(target, first, identity) {
  const as = identity === '' ? '' : ` as ${identity}`;
  if (absoluteForm(target, first)) return `via ${first.key}${as}`;
  return `${target.origin}|${first.key}${as}`;
}

class SystemProxyDispatcher extends Dispatcher {
  #connector;
  #pools;
  #state = null; // 'closed' or 'destroyed'
  #keepAlive;

  // `routing`: the options the route connector takes, as the agent gives them.
  constructor(api, { maxSockets, keepAlive, ...routing }) {
    super();
    this.#keepAlive = keepAlive;
    this.#connector = new RouteConnector(api, {
      ...routing,
      onSettingsChange: () => this.#pools.dropProxyConnections(),
    });
    // Without keep-alive undici asks for "Connection: close" and sends one request a socket.
    this.#pools = new DispatcherPools(maxSockets, { pipelining: keepAlive ? 1 : 0 });
  }

  dispatch(opts, handler) {
    if (handler === null || typeof handler !== 'object') {
      throw new InvalidArgumentError('handler must be an object');
    }
    if (opts?.maxRedirections > 0) {
      const dispatch = (redirected, next) => this.dispatch(redirected, next);
      return this.dispatch(
        { ...opts, maxRedirections: 0 },
        new RedirectHandler(dispatch, opts.maxRedirections, opts, handler),
      );
    }
    const request = new DispatchedRequest(handler);
    request.start();
    if (this.#state !== null) {
      request.fail(this.#state === 'closed' ? new ClientClosedError() : new ClientDestroyedError());
      return false;
    }
    this.#route(opts, request).catch((error) => request.fail(error));
    return true;
  }

  close(callback) {
    return this.#end('closed', callback);
  }

  destroy(error, callback) {
    return this.#end('destroyed', typeof error === 'function' ? error : callback);
  }

  // A URL asked before has its route at once: the request goes out on a kept connection
  // before dispatch() returns, as it would on undici's own pools.
  async #route(opts, request) {
    const since = performance.now();
    const target = upgradeAsked(opts) ? upgradeTargetOf(opts.origin) : targetOf(opts.origin);
    const asked = { ...target, href: `${target.origin}${opts.path}` };
    const routed = this.#connector.knownRoute(asked) ?? (await this.#connector.route(asked));
    if (request.finished) return;
    if (routed.candidates.length === 0) throw noRoute(target, routed.skipped);
    const { candidates, skipped } = routed;
    const route = { target, candidates, skipped, first: candidates[0], request, since };
    const connector = this.#connector;
    const identity =
      connector.knownIdentityTag(route.first) ?? (await connector.identityTag(route.first));
    await this.#send(opts, request, route, poolName(target, route.first, identity));
  }

  async #send(opts, request, route, name) {
    const acquired = this.#pools.acquire(name, request, () => this.#open(route));
    const connection = acquired instanceof Connection ? acquired : await acquired;
    if (request.finished || this.#state === 'destroyed') {
      this.#pools.release(connection);
      request.fail(new ClientDestroyedError());
      return;
    }
    connection.uses += 1;
    const reused = connection.uses > 1;
    const { entry, exchange } = connection;
    // Through a proxy, the Basic it took before goes at once; other schemes after its 407.
    const basic = exchange === undefined ? undefined : this.#connector.basicFor(entry);
    const shaped = shapeRequest(opts, route.target, entry, basic);
    exchange?.begin(() => request.written);
    request.send(connection.client, shaped, (error, sent) => {
      this.#pools.release(connection);
      // A kept connection that closed as this request came to it: another carries it.
      if (error === null || sent || !reused || !closedBeforeSending(error)) return false;
      this.#send(opts, request, route, name).catch((failure) => request.fail(failure));
      return true;
    });
  }

  async #open(route) {
    const connector = this.#connector;
    const { socket, entry } = await connector.connect(
      { ...route, signal: route.request.signal },
      {},
    );
    const { target, first } = route;
    // An http: request through a proxy goes through a stream in front of the proxy's socket,
    // which answers its 407s and takes it to the next entry when the proxy hangs up unanswered.
    const exchange = absoluteForm(target, entry)
      ? new ProxiedExchange(socket, entry, connector.exchangeHooks(route))
      : undefined;
    // A socket that a later entry than the route's first carried is used for its request only:
    // its pool, named after the first entry, is for sockets through that one.
    const keep = this.#keepAlive && entry === first;
    return { socket: exchange ?? socket, entry, exchange, keep, target };
  }

  #end(state, callback) {
    if (this.#state !== 'destroyed') this.#state = state;
    this.#connector.close();
    const ended = this.#pools.close(state === 'destroyed').then(() => undefined);
    if (typeof callback !== 'function') return ended;
    ended.then(() => callback(null));
  }
}

module.exports = { SystemProxyDispatcher };
