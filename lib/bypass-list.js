'use strict';

// A Windows proxy bypass list (ProxyOverride, WINHTTP_PROXY_INFO.lpszProxyBypass) as Windows
// documents it:
// - "WINHTTP_PROXY_INFO structure (winhttp.h)",
//   https://learn.microsoft.com/en-us/windows/win32/api/winhttp/ns-winhttp-winhttp_proxy_info:
//   server names separated by semicolons or whitespace; "<local>" bypasses every server whose
//   name contains no period.
// - "Working with Proxy Servers" (Internet Explorer Resource Kit, "Configuring proxy bypass
//   lists"), https://technet.microsoft.com/en-us/library/cc939852.aspx: "*" wildcards at the
//   start, in the middle and at the end of an entry, several in one entry ("123.1*.66.*").
// - "Fiddler and the IE9 Release Candidate",
//   https://blogs.msdn.microsoft.com/fiddler/2011/02/10/fiddler-and-the-ie9-release-candidate/:
//   loopback addresses (localhost, 127.0.0.1, [::1]) never go through the proxy unless the list
//   holds "<-loopback>".
// - The Windows-compatible form of an entry, "[scheme://]host-pattern[:port]" with IP literals
//   (IPv6 in brackets), as the browser network stack's ProxyBypassRules describe it
//   (https://chromium.googlesource.com/chromium/src/+/HEAD/net/docs/proxy.md).
//
// What the matcher does with that:
// - entries compare case-insensitively with the URL's host, as the URL parser writes it (IPv4 in
//   dotted decimal, IPv6 in its shortest form, written in brackets in the entry);
// - an entry without a scheme or a port matches every scheme or port; with them, only URLs of
//   that scheme and (default-filled) port;
// - a bare name matches that host alone: "*.example.com" is how subdomains are written;
// - the implicit loopback bypass covers "localhost", 127.0.0.0/8 and ::1, and applies to every
//   list, the empty one included, unless "<-loopback>" is in it;
// - "<local>" matches host names without a period, never an IP literal;
// - international names compare in their ASCII form, so "bücher.example" and
//   "xn--bcher-kva.example" are one name (WinHTTP compares the two spellings as text);
// - entries that cannot be read (an unknown "<token>", a port that is not a number, a host
//   followed by a path, query or fragment) are ignored.

const { domainToASCII } = require('node:url');
const { validateString } = require('./validators');
const { matchTarget } = require('./match-target');
const { hostLength, hostIs, hostStartsWith, hostEndsWith } = require('./host-comparisons');
const { bareHostname } = require('./ip-literals');
const { createListCache } = require('./list-cache');

const SEPARATORS = /[;\s]+/;
const SCHEME_PREFIX = /^([a-z][a-z0-9+.-]*):\/\//;

// { shape, text, scheme, port } or null; text without brackets, port 0 for any port.
function parseEntry(entry) {
  let rest = entry;
  let scheme = null;
  const prefix = SCHEME_PREFIX.exec(rest);
  if (prefix) {
    scheme = prefix[1];
    rest = rest.slice(prefix[0].length);
  }
  let host = rest;
  let portText = '';
  if (rest.startsWith('[')) {
    const close = rest.indexOf(']');
    if (close < 0) return null;
    host = rest.slice(1, close);
    const after = rest.slice(close + 1);
    if (after && !after.startsWith(':')) return null;
    portText = after.slice(1);
  } else {
    const colon = rest.indexOf(':');
    // More than one colon without brackets can only be a bare IPv6 address.
    if (colon >= 0 && colon === rest.lastIndexOf(':')) {
      host = rest.slice(0, colon);
      portText = rest.slice(colon + 1);
    }
  }
  if (portText && !/^\d{1,5}$/.test(portText)) return null;
  // A path, query or fragment is no part of a host, and the name conversion below would drop it.
  if (/[/?#\\]/.test(host)) return null;
  const stars = host.split('*').length - 1;
  if (host.includes(':') && stars === 0) host = canonicalIPv6(host);
  else if (/[^\x00-\x7f]/.test(host)) host = asciiName(host);
  if (!host) return null;
  return { ...hostPattern(host, stars), scheme, port: portText ? Number(portText) : 0 };
}

// The common shapes ("*.corp", "10.*", a plain name) need no general wildcard walk.
function hostPattern(host, stars) {
  if (stars === 0) return { shape: 'exact', text: host };
  if (stars === 1 && host.startsWith('*')) return { shape: 'suffix', text: host.slice(1) };
  if (stars === 1 && host.endsWith('*')) return { shape: 'prefix', text: host.slice(0, -1) };
  return { shape: 'wildcard', text: host };
}

// URLs carry international names in their ASCII form ("xn--"), so entries are read in it too;
// a label holding a wildcard, or one that has no ASCII form, stays as written.
function asciiName(host) {
  return host
    .split('.')
    .map((label) => (label.includes('*') ? label : domainToASCII(label) || label))
    .join('.');
}

// The URL parser's own spelling, so "[0:0::1]" and "[::1]" are one entry; '' if not an address.
function canonicalIPv6(text) {
  try {
    return bareHostname(new URL(`http://[${text}]/`));
  } catch {
    return '';
  }
}

function parseBypassList(text) {
  const list = { local: false, loopback: true, entries: [] };
  for (const raw of text.toLowerCase().split(SEPARATORS)) {
    if (raw === '<local>') list.local = true;
    else if (raw === '<-loopback>') list.loopback = false;
    else if (raw && !raw.startsWith('<')) {
      const entry = parseEntry(raw);
      if (entry) list.entries.push(entry);
    }
  }
  return list;
}

const parsedList = createListCache(parseBypassList);

// "*" matches any run of characters, dots included, of the host text[start, end). Backtracks
// to the last star only, which is enough for a pattern whose only special character is the star.
function wildcardMatches(pattern, { text, start, end }) {
  let p = 0;
  let t = start;
  let star = -1;
  let resume = start;
  while (t < end) {
    if (p < pattern.length && pattern.charCodeAt(p) === 0x2a) {
      star = p;
      p += 1;
      resume = t;
    } else if (p < pattern.length && pattern.charCodeAt(p) === text.charCodeAt(t)) {
      p += 1;
      t += 1;
    } else if (star >= 0) {
      p = star + 1;
      resume += 1;
      t = resume;
    } else {
      return false;
    }
  }
  while (p < pattern.length && pattern.charCodeAt(p) === 0x2a) p += 1;
  return p === pattern.length;
}

function isLoopback(target) {
  if (target.kind === 'ipv4') return hostStartsWith('127.', target);
  if (target.kind === 'ipv6') return hostIs('::1', target);
  return hostIs('localhost', target);
}

// "<local>": a name, not an address, without a period.
function isLocalName(target) {
  if (target.kind !== 'name' || hostLength(target) === 0) return false;
  const dot = target.text.indexOf('.', target.start);
  return dot < 0 || dot >= target.end;
}

function hostMatches({ shape, text }, target) {
  if (shape === 'exact') return hostIs(text, target);
  if (shape === 'suffix') return hostEndsWith(text, target);
  if (shape === 'prefix') return hostStartsWith(text, target);
  return wildcardMatches(text, target);
}

function entryMatches(entry, target) {
  if (entry.scheme !== null && entry.scheme !== target.scheme) return false;
  if (entry.port !== 0 && entry.port !== target.port) return false;
  return hostMatches(entry, target);
}

function matchesBypassList(list, url) {
  validateString(list, 'list');
  validateString(url, 'url');
  const target = matchTarget(url);
  const parsed = parsedList(list);
  if (parsed.loopback && isLoopback(target)) return true;
  if (parsed.local && isLocalName(target)) return true;
  for (const entry of parsed.entries) if (entryMatches(entry, target)) return true;
  return false;
}

module.exports = { matchesBypassList };
