'use strict';

// Authentication with one proxy on one connection: each 407 is answered with the next leg of
// the best scheme the proxy offers and the agent can speak (Negotiate, then NTLM, then Basic),
// each scheme tried at most once, so that a wrong password ends in the proxy's 407, not a loop.
// Negotiate and NTLM run a context of that package, for the proxy's SPN, with the identity that
// credentials(proxy) gives or else the signed-in user's; Basic needs an identity given. A
// scheme whose context cannot start here (no ticket, no NTLM mechanism) is passed over. Debug
// lines name the scheme and the lengths of tokens, never a token or a password.
const { debuglog } = require('node:util');
const {
  codes: { ERR_PROXY_RESOLVER_TOO_MANY_LEGS, ERR_PROXY_RESOLVER_STAGE_TIMEOUT },
} = require('../errors');
const { abortError } = require('../deadline');

const debug = debuglog('proxy-resolver');

const SCHEMES = ['Negotiate', 'NTLM', 'Basic'];
// Kerberos takes one leg and NTLM two: more is a proxy or package that does not converge.
const MOST_LEGS = 10;
const TOKEN = /^[A-Za-z0-9+/._~-]+=*$/;

// The schemes of Proxy-Authenticate that the agent speaks, each with the token it carries ('' for
// none): "Basic realm="a, b", NTLM TlRMTVNT..." or one header per scheme, joined.
function offeredSchemes(value) {
  const offered = new Map();
  // Quoted texts hold no challenge, whatever commas they have.
  const unquoted = String(value ?? '').replace(/"(?:[^"\\]|\\.)*"/g, '""');
  for (const part of unquoted.split(',')) {
    const match = /^\s*([A-Za-z0-9!#$%&'*+.^_`|~-]+)(?:\s+(.*?))?\s*$/.exec(part);
    // A parameter of the challenge before it ("charset=…") is no scheme.
    if (match === null || /^\s*[^\s=]+\s*=/.test(part)) continue;
    const scheme = SCHEMES.find((name) => name.toLowerCase() === match[1].toLowerCase());
    if (scheme === undefined || offered.has(scheme)) continue;
    offered.set(scheme, TOKEN.test(match[2] ?? '') ? match[2] : '');
  }
  return offered;
}

// `promise`, or the stage's timeout, or the request's end, whichever comes first.
function within(promise, what, ms, signal) {
  if (signal.aborted) return Promise.reject(abortError(signal));
  let timer;
  let onAbort;
  const ended = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new ERR_PROXY_RESOLVER_STAGE_TIMEOUT(what, ms)), ms);
    onAbort = () => reject(abortError(signal));
    signal.addEventListener('abort', onAbort, { once: true });
  });
  return Promise.race([promise, ended]).finally(() => {
    clearTimeout(timer);
    signal.removeEventListener('abort', onAbort);
  });
}

// One conversation with one proxy on one connection. `agent`: { identity() → promise of
// { username, password, domain } or undefined, spn() → promise of the proxy's SPN,
// createNegotiateContext(options), accepted(scheme, header) }.
class ProxyConversation {
  #label;
  #agent;
  #tried = new Set();
  #offered = new Set(); // every scheme the proxy offered on this connection
  #scheme;
  #header;
  #context;
  #legs = 0;

  constructor(label, agent) {
    this.#label = label;
    this.#agent = agent;
  }

  // The Proxy-Authorization of the next leg for a 407 with these headers, or undefined when no
  // scheme is left to answer it.
  async next(headers, ms, signal) {
    this.#legs += 1;
    if (this.#legs > MOST_LEGS) throw new ERR_PROXY_RESOLVER_TOO_MANY_LEGS(MOST_LEGS);
    const offered = offeredSchemes(headers['proxy-authenticate']);
    // A 407 in the middle of a scheme names that scheme alone; the others still stand.
    for (const scheme of offered.keys()) this.#offered.add(scheme);
    const challenge = this.#context === undefined ? '' : (offered.get(this.#scheme) ?? '');
    if (challenge !== '') {
      const token = await this.#step(challenge, ms, signal);
      if (token) return this.#leg(token);
    }
    this.#end();
    for (const scheme of SCHEMES) {
      if (!this.#offered.has(scheme) || this.#tried.has(scheme)) continue;
      this.#tried.add(scheme);
      this.#scheme = scheme;
      const token = await this.#start(scheme, ms, signal);
      if (token) return this.#leg(token);
      this.#end();
    }
    debug('auth %s: no scheme left to answer its 407', this.#label);
    return undefined;
  }

  // The proxy let the request through after the last leg.
  accepted() {
    if (this.#scheme !== undefined) this.#agent.accepted(this.#scheme, this.#header);
  }

  close() {
    this.#end();
  }

  #leg(token) {
    this.#header = `${this.#scheme} ${token}`;
    debug('auth %s: %s leg %d, %d bytes', this.#label, this.#scheme, this.#legs, token.length);
    return this.#header;
  }

  async #start(scheme, ms, signal) {
    const identity = await within(this.#agent.identity(), 'asking credentials', ms, signal);
    if (scheme === 'Basic') return identity === undefined ? undefined : basicToken(identity);
    try {
      const spn = await within(this.#agent.spn(), 'the proxy SPN lookup', ms, signal);
      this.#context = this.#agent.createNegotiateContext({
        spn,
        package: scheme,
        ...(identity?.username ? identity : {}),
      });
      return await this.#step(null, ms, signal);
    } catch (error) {
      if (signal.aborted || error.code === 'ERR_PROXY_RESOLVER_STAGE_TIMEOUT') throw error;
      debug('auth %s: %s passed over (%s)', this.#label, scheme, error.statusName ?? error.code);
      return undefined;
    }
  }

  async #step(challenge, ms, signal) {
    if (challenge !== null) {
      debug('auth %s: %s challenge, %d bytes', this.#label, this.#scheme, challenge.length);
    }
    try {
      const { token } = await within(this.#context.step(challenge), 'a leg', ms, signal);
      return token;
    } catch (error) {
      if (challenge === null) throw error;
      debug(
        'auth %s: %s leg failed (%s)',
        this.#label,
        this.#scheme,
        error.statusName ?? error.code,
      );
      return undefined;
    }
  }

  #end() {
    this.#context?.close();
    this.#context = undefined;
  }
}

function basicToken({ username, password = '', domain }) {
  const user = domain ? `${domain}\\${username}` : username;
  return Buffer.from(`${user}:${password}`).toString('base64');
}

module.exports = { basicToken, ProxyConversation };
