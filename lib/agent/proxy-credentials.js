'use strict';

// The identity the agent gives each proxy: what credentials(proxy) answers, else the user and
// password written in the proxy's URL (percent-decoded, as curl reads them): in the entry itself,
// or, on Linux, in the proxy variable that names that proxy (the settings hand on its host and
// port only); else none (Negotiate and NTLM then use the signed-in user's). Asked once a proxy
// until the settings change. Each distinct identity has a tag of its own for the pools' names,
// so that sockets authenticated as one identity never carry another's requests; the tag shows no
// part of it. A proxy that took Basic is remembered, and later requests to it carry that header
// from the start.
const { createHash } = require('node:crypto');
const { validateOptionalObject } = require('../validators');
const { percentDecoded } = require('./percent-decoded');

// The variables curl and the settings read, in the order a user's is looked for.
const PROXY_VARIABLES = ['http_proxy', 'HTTP_PROXY', 'https_proxy', 'HTTPS_PROXY'];
PROXY_VARIABLES.push('all_proxy', 'ALL_PROXY');

// The user and password of the proxy variable that names `host`:`port`, if it has them.
function writtenInVariables({ host, port }) {
  if (process.platform === 'win32') return undefined;
  for (const name of PROXY_VARIABLES) {
    const value = process.env[name];
    if (!value) continue;
    let url;
    try {
      url = new URL(/^[a-z][a-z0-9+.-]*:\/\//i.test(value) ? value : `http://${value}`);
    } catch {
      continue;
    }
    const named = url.hostname.replace(/^\[(.*)\]$/, '$1').toLowerCase();
    if (url.username === '' || named !== host.toLowerCase()) continue;
    if (url.port !== '' && Number(url.port) !== port) continue;
    return { username: percentDecoded(url.username), password: percentDecoded(url.password) };
  }
  return undefined;
}

class ProxyCredentials {
  #credentials;
  #identities = new Map(); // proxy key → promise of { identity, tag }
  #knownTags = new Map(); // proxy key → its identity's tag, once asked
  #tags = new Map(); // digest of an identity → its tag
  #basic = new Map(); // proxy key → the Basic Proxy-Authorization it took

  constructor(credentials) {
    this.#credentials = credentials;
  }

  // Promise of { identity, tag }: `identity` { username, password, domain } or undefined.
  identityOf(entry) {
    let known = this.#identities.get(entry.key);
    if (known === undefined) {
      known = this.#ask(entry).then((identity) => {
        const tag = this.#tagOf(identity);
        if (this.#identities.get(entry.key) === known) this.#knownTags.set(entry.key, tag);
        return { identity, tag };
      });
      this.#identities.set(entry.key, known);
      known.catch(() => {
        if (this.#identities.get(entry.key) === known) this.#identities.delete(entry.key);
      });
    }
    return known;
  }

  knownTagOf(entry) {
    return this.#knownTags.get(entry.key);
  }

  // The Basic header a proxy took before, for a request's first try.
  basicFor(entry) {
    return this.#basic.get(entry.key);
  }

  accepted(entry, scheme, header) {
    if (scheme === 'Basic') this.#basic.set(entry.key, header);
  }

  clear() {
    this.#identities.clear();
    this.#knownTags.clear();
    this.#basic.clear();
  }

  async #ask({ kind, host, port, url, writtenCredentials }) {
    const given =
      (await this.#credentials?.({ kind, host, port, url })) ??
      writtenCredentials ??
      writtenInVariables({ host, port });
    if (given === undefined || given === null) return undefined;
    const { username, password = '', domain = '' } = validateOptionalObject(given, 'credentials');
    if (typeof username !== 'string' || username === '') return undefined;
    return { username, password: String(password), domain: String(domain) };
  }

  #tagOf(identity) {
    if (identity === undefined) return 'user';
    const { username, password, domain } = identity;
    const digest = createHash('sha256').update(`${username}\0${domain}\0${password}`).digest('hex');
    let tag = this.#tags.get(digest);
    if (tag === undefined) {
      tag = `identity ${this.#tags.size + 1}`;
      this.#tags.set(digest, tag);
    }
    return tag;
  }
}

module.exports = { ProxyCredentials };
