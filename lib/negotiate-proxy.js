'use strict';

// One request through a proxy that demands Negotiate, over Node's http: the first request
// carries the first leg's token, each 407 that carries a challenge gets the next leg, all on one
// connection (NTLM's legs must share it). An https target is reached through CONNECT, and the
// request then goes over TLS inside the tunnel, checked against the target's own name. One
// deadline, the timeout or the caller's signal, bounds the whole conversation.
const {
  validateObject,
  validateUrl,
  validateTextWithoutNul,
  validatePositiveNumber,
  validateOptionalAbortSignal,
} = require('./validators');
const { codes } = require('./errors');
const { openNegotiateContext, validateCredentials } = require('./negotiate-context');
const { proxySpn } = require('./spn');
const { startDeadline, abortError } = require('./deadline');
const { connectToProxy, startTls, exchange } = require('./proxy-connection');

const DEFAULT_TIMEOUT = 30000;
// setTimeout's limit.
const MAX_TIMEOUT = 2 ** 31 - 1;
// Kerberos takes one leg and NTLM three: a package asking for more is not converging.
const MAX_LEGS = 10;

// "Negotiate" alone, or followed by a token; a header may list several schemes.
const NEGOTIATE = /^Negotiate(?:\s+([A-Za-z0-9+/]+=*))?$/i;

// The Negotiate token of the named headers: a string, '' for a bare "Negotiate", or undefined
// when no header offers Negotiate.
function offeredToken(response, names) {
  const raw = response.rawHeaders;
  for (let i = 0; i < raw.length; i += 2) {
    if (!names.includes(raw[i].toLowerCase())) continue;
    for (const part of raw[i + 1].split(',')) {
      const match = NEGOTIATE.exec(part.trim());
      if (match) return match[1] ?? '';
    }
  }
  return undefined;
}

const CHALLENGE_HEADERS = ['proxy-authenticate'];
// Where a proxy may put its final token on the answer that lets the request through.
const FINAL_TOKEN_HEADERS = ['proxy-authenticate', 'www-authenticate', 'proxy-authentication-info'];

function validateProxyUrl(proxyUrl) {
  const proxy = new URL(validateUrl(proxyUrl, 'proxyUrl'));
  if (proxy.protocol !== 'http:' && proxy.protocol !== 'https:') {
    throw new codes.ERR_INVALID_ARG_VALUE('proxyUrl', 'must be an http: or https: URL');
  }
  return proxy;
}

// The target as the request line names it to the proxy: neither its user-info, which the proxy
// would log, nor its fragment, which is the client's own.
function absoluteForm({ protocol, host, pathname, search }) {
  return `${protocol}//${host}${pathname}${search}`;
}

// The header of a leg; none when the package has nothing (more) to send.
const proxyAuthorization = (token) =>
  token ? { 'proxy-authorization': `Negotiate ${token}` } : {};

function answer(response, body, done, mutual) {
  return { statusCode: response.statusCode, headers: response.headers, body, done, mutual };
}

// requestThroughNegotiateProxy of the promise API, over `native`: the target's answer as
// {statusCode, headers, body, done, mutual}. A 407 the conversation cannot answer is returned
// as it came.
async function requestWithNegotiate(native, proxyUrl, targetUrl, options) {
  const proxy = validateProxyUrl(proxyUrl);
  const target = new URL(validateUrl(targetUrl, 'targetUrl'));
  const { method = 'GET', headers = {}, body, ca } = validateObject(options, 'options');
  const credentials = validateCredentials(options);
  const givenSpn =
    options.spn === undefined ? undefined : validateTextWithoutNul(options.spn, 'options.spn');
  const { timeout = DEFAULT_TIMEOUT } = options;
  validatePositiveNumber(timeout, 'options.timeout', MAX_TIMEOUT);
  const signal = validateOptionalAbortSignal(options.signal, 'options.signal');
  if (signal?.aborted) throw abortError(signal);

  const deadline = startDeadline(timeout, signal);
  const wait = deadline.race;
  const sockets = [];
  const open = ({ socket, ready }) => {
    sockets.push(socket);
    return wait(ready);
  };
  let context;
  try {
    const spn = givenSpn ?? (await wait(proxySpn(native, proxy, {})));
    context = openNegotiateContext(native, { spn, ...credentials });
    const tunnelled = target.protocol === 'https:';
    const authority = `${target.hostname}:${target.port || (tunnelled ? '443' : '80')}`;
    const proxyLeg = tunnelled
      ? { method: 'CONNECT', path: authority, headers: { host: authority } }
      : { method, path: absoluteForm(target), headers: { ...headers, host: target.host }, body };
    const socket = await open(connectToProxy(proxy, ca));
    let step = await wait(context.step(null));
    for (let legs = 1; ; legs += 1) {
      const leg = await wait(
        exchange(socket, {
          ...proxyLeg,
          headers: {
            ...proxyLeg.headers,
            connection: 'keep-alive',
            ...proxyAuthorization(step.token),
          },
        }),
      );
      const { response } = leg;
      if (response.statusCode === 407) {
        const challenge = offeredToken(response, CHALLENGE_HEADERS);
        if (!challenge || step.done) return answer(response, leg.body, step.done, false);
        if (legs === MAX_LEGS) throw new codes.ERR_PROXY_RESOLVER_TOO_MANY_LEGS(MAX_LEGS);
        step = await wait(context.step(challenge));
        continue;
      }
      // Through: a final token, when the proxy sends one, must prove the proxy.
      let mutual = false;
      const finalToken =
        response.statusCode < 300 ? offeredToken(response, FINAL_TOKEN_HEADERS) : undefined;
      if (finalToken && !step.done) {
        step = await wait(context.step(finalToken));
        mutual = step.done;
      }
      if (!leg.tunnel) return answer(response, leg.body, step.done, mutual);
      const secure = await open(startTls(leg.tunnel, target, ca));
      const final = await wait(
        exchange(secure, {
          method,
          path: `${target.pathname}${target.search}`,
          headers: { ...headers, host: target.host },
          body,
        }),
      );
      return answer(final.response, final.body, step.done, mutual);
    }
  } finally {
    deadline.clear();
    context?.close();
    // TLS on top first: destroying a socket under a TLS socket that wraps it crashes Node.
    for (const socket of sockets.reverse()) socket.destroy();
  }
}

module.exports = { requestWithNegotiate };
