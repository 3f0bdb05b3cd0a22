'use strict';

// resolveProxy's answer from the native one. The native library gives the entries as the
// platform chose them and, when they came from the manual settings, the bypass list still to
// apply, with the syntax it is written in: Internet Options' ProxyOverride on Windows; on Linux
// no_proxy, GNOME's ignore-hosts or KDE's NoProxyFor (ProxyFor under ReversedException, where the
// list names the hosts that use the proxy). A URL the list exempts goes direct.
const { matchesBypassList } = require('./bypass-list');
const { matchesNoProxy } = require('./no-proxy');
const { matchesIgnoreHosts } = require('./ignore-hosts');
const { matchesNoProxyFor } = require('./no-proxy-for');

const MATCHERS = {
  ProxyOverride: matchesBypassList,
  no_proxy: matchesNoProxy,
  'ignore-hosts': matchesIgnoreHosts,
  NoProxyFor: matchesNoProxyFor,
  ProxyFor: (list, url) => !matchesNoProxyFor(list, url),
};

function proxyEntries({ entries, bypass, bypassSyntax }, url) {
  if (bypass === null || !MATCHERS[bypassSyntax](bypass, url)) return entries;
  return ['DIRECT'];
}

// The scheme other clients take for each kind of entry.
const ENTRY_SCHEMES = {
  PROXY: 'http',
  HTTPS: 'https',
  SOCKS: 'socks',
  SOCKS4: 'socks4',
  SOCKS5: 'socks5',
};

// An entry as a proxy URL ("PROXY h:3128" is "http://h:3128"), or null for DIRECT. A server the
// settings already wrote as a URL stays as written.
function proxyUrlOf(entry) {
  if (entry === 'DIRECT') return null;
  const space = entry.indexOf(' ');
  const server = entry.slice(space + 1);
  if (/^[a-z][a-z0-9+.-]*:\/\//i.test(server)) return server;
  return `${ENTRY_SCHEMES[entry.slice(0, space)]}://${server}`;
}

module.exports = { proxyEntries, proxyUrlOf };
