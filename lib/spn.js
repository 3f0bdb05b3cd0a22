'use strict';

// The service principal name of a proxy, "HTTP/<host>", with the host as Kerberos clients take
// it: the resolver's canonical name, lower-cased; an IP literal stands as written.
const net = require('node:net');
const { checkObject, invalidArgType } = require('./arguments');
const { failureError } = require('./failures');

// "proxy.example:3128", "http://proxy.example:3128/", "[::1]:8080", a bare host or a bare IPv6
// address ("::1", read as "[::1]").
function hostOf(hostOrUrl) {
  const text = hostOrUrl instanceof URL ? hostOrUrl.href : hostOrUrl;
  if (typeof text !== 'string')
    throw invalidArgType('hostOrUrl', 'of type string or an instance of URL', hostOrUrl);
  const authority = net.isIPv6(text) ? `[${text}]` : text;
  const url = new URL(/^[a-z][a-z0-9+.-]*:\/\//i.test(text) ? text : `http://${authority}`);
  return url.hostname.replace(/^\[(.*)\]$/, '$1');
}

function spnFactory(additions) {
  return async function spnForProxy(hostOrUrl, options = {}) {
    const host = hostOf(hostOrUrl);
    const { canonicalize = true } = checkObject('options', options);
    if (typeof canonicalize !== 'boolean')
      throw invalidArgType('options.canonicalize', 'of type boolean', canonicalize);
    if (!canonicalize || net.isIP(host) !== 0) return `HTTP/${host}`;
    const { name, error } = await additions().canonicalName(host);
    if (error !== undefined) throw failureError(error);
    return `HTTP/${name.toLowerCase()}`;
  };
}

module.exports = { spnFactory, hostOf };
