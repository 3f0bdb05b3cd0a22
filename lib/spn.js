'use strict';

// The service principal name of a proxy, "HTTP/<host>", with the host as Kerberos clients take
// it: the resolver's canonical name, lower-cased; an IP literal stands as written.
const net = require('node:net');
const { validateStringOrUrl, validateObject, validateBoolean } = require('./validators');
const { platformError } = require('./platform-error');
const { bareHostname } = require('./ip-literals');
const { internalFunctions } = require('./internal-functions');

// "proxy.example:3128", "http://proxy.example:3128/", "[::1]:8080", a bare host or a bare IPv6
// address ("::1", read as "[::1]").
function hostOf(hostOrUrl) {
  const text = validateStringOrUrl(hostOrUrl, 'hostOrUrl');
  const authority = net.isIPv6(text) ? `[${text}]` : text;
  const url = /^[a-z][a-z0-9+.-]*:\/\//i.test(text) ? text : `http://${authority}`;
  return bareHostname(new URL(url));
}

// spnForProxy of the promise API, over `native`.
async function proxySpn(native, hostOrUrl, options) {
  const host = hostOf(hostOrUrl);
  const { canonicalize = true } = validateObject(options, 'options');
  validateBoolean(canonicalize, 'options.canonicalize');
  if (!canonicalize || net.isIP(host) !== 0) return `HTTP/${host}`;
  const { name, error } = await internalFunctions(native).canonicalName(host);
  if (error !== undefined) throw platformError(error);
  return `HTTP/${name.toLowerCase()}`;
}

module.exports = { proxySpn };
