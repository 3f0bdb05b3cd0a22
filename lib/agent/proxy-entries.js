'use strict';

// resolveProxy's entries as the agent routes them: DIRECT, or a proxy to connect to with the
// kind of connection it takes. A server written as a URL may carry a user name and password,
// which are taken out here so that no label, error or debug line can show them.
const { isIP } = require('node:net');
const { CONNECTING_KINDS } = require('./entry-connections');
const { proxyUrlOf } = require('../resolve-proxy');
const { percentDecoded } = require('./percent-decoded');

const DEFAULT_PORTS = { PROXY: 80, HTTPS: 443, SOCKS: 1080, SOCKS4: 1080, SOCKS5: 1080 };
// The kind a server written as a URL takes, whatever the entry's word; http:// keeps the word.
const SCHEME_KINDS = {
  'https:': 'HTTPS',
  'socks5:': 'SOCKS5',
  'socks5h:': 'SOCKS5',
  'socks4:': 'SOCKS4',
  'socks4a:': 'SOCKS4',
  'socks:': 'SOCKS',
};

const DIRECT = Object.freeze({ kind: 'DIRECT', label: 'DIRECT', key: 'DIRECT', supported: true });

const unbracketed = (host) => (host.startsWith('[') ? host.slice(1, -1) : host);

function parseEntry(entry) {
  if (entry === 'DIRECT') return DIRECT;
  const space = entry.indexOf(' ');
  const kind = entry.slice(0, space);
  const server = entry.slice(space + 1);
  const written = /^[a-z][a-z0-9+.-]*:\/\//i.test(server);
  let url;
  try {
    url = new URL(written ? server : `http://${server}`);
  } catch {
    return { kind, label: `${kind} (unreadable server)`, key: entry, supported: false };
  }
  const connects = (written && SCHEME_KINDS[url.protocol]) || kind;
  const host = unbracketed(url.hostname);
  const port = Number(url.port) || DEFAULT_PORTS[connects] || 1080;
  const shown = isIP(host) === 6 ? `[${host}]` : host;
  const label = `${connects} ${shown}:${port}`;
  const proxy = { kind: connects, host, port, label, key: label };
  const knownScheme = !written || url.protocol === 'http:' || url.protocol in SCHEME_KINDS;
  proxy.supported = CONNECTING_KINDS.has(connects) && knownScheme;
  proxy.url = written ? `${url.protocol}//${shown}:${port}` : proxyUrlOf(label);
  if (url.username !== '') {
    // Kept off the object's enumerable properties, so inspecting an entry shows no secret.
    Object.defineProperty(proxy, 'writtenCredentials', {
      value: {
        username: percentDecoded(url.username),
        password: percentDecoded(url.password),
      },
    });
  }
  return Object.freeze(proxy);
}

module.exports = { parseEntry, DIRECT };
