'use strict';

// resolveProxy's entries as the agent routes them: DIRECT, or a proxy to connect to with the
// kind of connection it takes. A server written as a URL may carry a user name and password,
// which are taken out here so that no label, error or debug line can show them.
const { isIP } = require('node:net');
const { CONNECTING_KINDS } = require('./entry-connections');

const DEFAULT_PORTS = { PROXY: 80, HTTPS: 443 };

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
  // A server written as https://… is an HTTPS proxy whatever the entry's word.
  const connects = written && url.protocol === 'https:' ? 'HTTPS' : kind;
  const host = unbracketed(url.hostname);
  const port = Number(url.port) || DEFAULT_PORTS[connects] || 1080;
  const shown = isIP(host) === 6 ? `[${host}]` : host;
  const label = `${connects} ${shown}:${port}`;
  const proxy = { kind: connects, host, port, label, key: label };
  proxy.supported = CONNECTING_KINDS.has(connects) && (!written || /^https?:$/.test(url.protocol));
  proxy.url = `${connects === 'HTTPS' ? 'https' : url.protocol.slice(0, -1)}://${shown}:${port}`;
  if (url.username !== '') {
    // Kept off the object's enumerable properties, so inspecting an entry shows no secret.
    Object.defineProperty(proxy, 'writtenCredentials', {
      value: {
        username: decodeURIComponent(url.username),
        password: decodeURIComponent(url.password),
      },
    });
  }
  return Object.freeze(proxy);
}

module.exports = { parseEntry, DIRECT };
