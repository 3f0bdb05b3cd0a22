'use strict';

// The URL's host as both bypass matchers read it, in one canonical form. A URL in the common
// form is read in place, so a call allocates nothing.
const { parseIPv4, bareHostname } = require('./ip-literals');

const DEFAULT_PORTS = { 'http:': 80, 'https:': 443, 'ws:': 80, 'wss:': 443, 'ftp:': 21 };

// { scheme: 'http', text, start, end, port, kind: 'name' | 'ipv4' | 'ipv6' }, as the URL parser
// reads the URL: the host, text.slice(start, end), in lower case, IPv4 in dotted decimal, IPv6
// in its shortest form without brackets; the port filled in from the scheme. new URL throws the
// ERR_INVALID_URL TypeError for text it cannot parse. The object is reused from call to call
// (the matchers never keep it).
const target = { scheme: '', text: '', start: 0, end: 0, port: 0, kind: 'name' };

function matchTarget(url) {
  return scanSimpleURL(url) || parsedTarget(url);
}

function parsedTarget(url) {
  const parsed = new URL(url);
  const host = bareHostname(parsed);
  let kind = 'name';
  if (host !== parsed.hostname) kind = 'ipv6';
  else if (parseIPv4(host) !== null) kind = 'ipv4';
  target.scheme = parsed.protocol.slice(0, -1);
  target.text = host;
  target.start = 0;
  target.end = host.length;
  target.port = parsed.port ? Number(parsed.port) : (DEFAULT_PORTS[parsed.protocol] ?? 0);
  target.kind = kind;
  return target;
}

// The URL parser's result without its cost, for the URLs nearly every caller passes: a special
// scheme in lower case, "://", a host of lower-case letters, digits, dots and hyphens and an
// optional port. Anything else (user names, upper case, percent signs, IPv6, punycode, numbers
// the parser would rewrite as an address) is left to the parser: null.
function scanSimpleURL(url) {
  const scheme = specialScheme(url);
  if (scheme === null) return null;
  const hostStart = scheme.prefix.length;
  let at = hostStart;
  let label = hostStart;
  let lastLabel = hostStart;
  for (; at < url.length; at += 1) {
    const code = url.charCodeAt(at);
    if (code === 0x2e) {
      if (at > label) lastLabel = label;
      label = at + 1;
    } else if (code === 0x2d) {
      // Punycode: the parser checks it.
      if (at === label + 3 && url.startsWith('xn-', label)) return null;
    } else if (!((code >= 0x61 && code <= 0x7a) || (code >= 0x30 && code <= 0x39))) {
      break;
    }
  }
  const hostEnd = at;
  if (hostEnd === hostStart) return null;
  if (hostEnd > label) lastLabel = label;
  let port = scheme.port;
  if (url.charCodeAt(at) === 0x3a) {
    const digitsStart = at + 1;
    let written = 0;
    for (
      at += 1;
      at < url.length && url.charCodeAt(at) >= 0x30 && url.charCodeAt(at) <= 0x39;
      at += 1
    ) {
      written = written * 10 + url.charCodeAt(at) - 0x30;
      if (written > 65535) return null;
    }
    if (at > digitsStart) port = written;
  }
  if (at < url.length && !endsAuthority(url.charCodeAt(at))) return null;
  // A host whose last label (a trailing dot aside) starts with a digit is an address to the
  // parser, which rewrites every form but the canonical one.
  const code = url.charCodeAt(lastLabel);
  const numeric = code >= 0x30 && code <= 0x39;
  if (numeric && parseIPv4(url, hostStart, hostEnd) === null) return null;
  target.scheme = scheme.name;
  target.text = url;
  target.start = hostStart;
  target.end = hostEnd;
  target.port = port;
  target.kind = numeric ? 'ipv4' : 'name';
  return target;
}

const SPECIAL_SCHEMES = Object.entries(DEFAULT_PORTS).map(([protocol, port]) => ({
  prefix: `${protocol}//`,
  name: protocol.slice(0, -1),
  port,
}));

function specialScheme(url) {
  for (const scheme of SPECIAL_SCHEMES) if (url.startsWith(scheme.prefix)) return scheme;
  return null;
}

// What ends a host for these schemes: a path (either slash), a query or a fragment.
const endsAuthority = (code) => code === 0x2f || code === 0x5c || code === 0x3f || code === 0x23;

// The parser's first steps: no blanks or controls around the URL, no tab or line break in it.
const BLANKS = /^[\x00-\x20]|[\x00-\x20]$|[\t\n\r]/;
const EDGES = /^[\x00-\x20]+|[\x00-\x20]+$/g;
const BREAKS = /[\t\n\r]/g;
const cleaned = (text) => (BLANKS.test(text) ? text.replace(EDGES, '').replace(BREAKS, '') : text);
const AUTHORITY = /^[a-z][a-z0-9+.-]*:[/\\]*([^/\\?#]*)/i;

// The host as the URL writes it, where the parser's form may differ (a trailing dot after an
// IPv4 address, an IPv6 address not in its shortest form): what the parser reads as the host of
// a special URL, without brackets. Null for a host the scan read in place, which is as written.
function writtenHost(url, matched) {
  if (matched.text === url) return null;
  // Without user info, the first bracket of the URL opens an IPv6 host.
  if (matched.kind === 'ipv6' && !url.includes('@')) {
    const open = url.indexOf('[');
    return cleaned(url.slice(open + 1, url.indexOf(']', open)));
  }
  const authority = AUTHORITY.exec(cleaned(url))[1];
  const host = authority.slice(authority.lastIndexOf('@') + 1);
  if (host.startsWith('[')) return host.slice(1, host.indexOf(']'));
  const colon = host.indexOf(':');
  return colon < 0 ? host : host.slice(0, colon);
}

// The port the URL writes, even the scheme's default that the parser drops ("http://h:80/"); 0
// when it writes none. GLib and KDE exempt a "host:port" entry only for a port written so.
function writtenPort(url) {
  const authority = AUTHORITY.exec(cleaned(url))[1];
  const host = authority.slice(authority.lastIndexOf('@') + 1);
  const port = /:(\d+)$/.exec(host.startsWith('[') ? host.slice(host.indexOf(']')) : host);
  return port ? Number(port[1]) : 0;
}

module.exports = { matchTarget, parsedTarget, writtenHost, writtenPort };
