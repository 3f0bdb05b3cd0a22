'use strict';

// no_proxy as curl reads it (CURLOPT_NOPROXY, https://curl.se/libcurl/c/CURLOPT_NOPROXY.html,
// and the NO_PROXY section of https://curl.se/docs/manpage.html), checked against Debian 12's
// curl 7.88.1:
// - the whole value "*" matches every host; a "*" among other entries matches nothing;
// - commas, spaces and tabs separate entries, any number of them;
// - a host name matches an entry equal to it or to one of its domain suffixes, a leading and a
//   trailing dot of the entry (and a trailing dot of the host) ignored, case-insensitively;
// - an IPv4 host matches an entry that is the same address, or a range "address/bits"; name
//   entries never match it. Written with a trailing dot (http://10.1.2.3./) it is a name;
// - an IPv6 host is compared as a name, as curl writes it without brackets: as the URL writes
//   it unless inet_ntop's form (the shortest, IPv4-mapped ones as ::ffff:10.1.2.3) is shorter.
//   "::1" matches http://[::1]/ and http://[0:0::1]/, but "0:0::1", "[::1]" and ranges such as
//   "fe80::/10" match nothing;
// - a prefix length above 32 matches nothing (curl takes it modulo 2^32: /4294967304 as /8);
// - ports play no part: "host:80" matches nothing.

const { requireString, matchTarget, writtenHost, createListCache } = require('./match-target');

const SEPARATORS = /[, \t]+/;

// Four decimal numbers without leading zeros, as inet_pton takes them, as one number; or null.
// A scan in place: it also reads the URL's host on every call.
function parseIPv4(text, start = 0, end = text.length) {
  let value = 0;
  let part = 0;
  let digits = 0;
  let dots = 0;
  for (let i = start; i <= end; i += 1) {
    const code = i < end ? text.charCodeAt(i) : 0x2e;
    if (code === 0x2e) {
      if (digits === 0 || part > 255 || (digits > 1 && text.charCodeAt(i - digits) === 0x30))
        return null;
      value = value * 256 + part;
      part = 0;
      digits = 0;
      dots += 1;
    } else if (code >= 0x30 && code <= 0x39 && digits < 3) {
      part = part * 10 + code - 0x30;
      digits += 1;
    } else {
      return null;
    }
  }
  return dots === 4 ? value : null;
}

// atoi, then read as unsigned: "-1" is a huge prefix that fits no address.
function prefixBits(text) {
  const match = /^[ \t\n\v\f\r]*([+-]?\d+)/.exec(text);
  const bits = match ? Number(match[1]) : 0;
  return bits < 0 ? Infinity : bits;
}

function parseRange(entry) {
  if (entry.length >= 128) return null;
  const slash = entry.indexOf('/');
  const address = parseIPv4(slash < 0 ? entry : entry.slice(0, slash));
  if (address === null) return null;
  const bits = slash < 0 ? 0 : prefixBits(entry.slice(slash + 1));
  return { address, bits: bits === 0 ? 32 : bits };
}

function parseNoProxy(text) {
  const list = { all: text === '*', names: [], ipv4: [] };
  for (const entry of text.split(SEPARATORS)) {
    let name = entry.toLowerCase();
    if (name.endsWith('.')) name = name.slice(0, -1);
    if (name.startsWith('.')) name = name.slice(1);
    if (name) list.names.push(name);
    const ipv4 = parseRange(entry);
    if (ipv4 && ipv4.bits <= 32) list.ipv4.push(ipv4);
  }
  return list;
}

const parsedList = createListCache(parseNoProxy);

// The host is text[start, end).
function nameMatches(text, start, end, entry) {
  const at = end - entry.length;
  if (at < start || !text.startsWith(entry, at)) return false;
  return at === start || text.charCodeAt(at - 1) === 0x2e;
}

function ipv4Matches(address, { address: network, bits }) {
  if (bits === 32) return address === network;
  const shift = 32 - bits;
  return Math.floor(address / 2 ** shift) === Math.floor(network / 2 ** shift);
}

// How inet_ntop writes an IPv6 address the URL parser wrote in its shortest form: the same,
// but for IPv4-mapped (::ffff:a.b.c.d) and IPv4-compatible (::a.b.c.d) addresses.
function inetNtopSpelling(canonical) {
  const mapped = /^::(ffff:)?([0-9a-f]{1,4}):([0-9a-f]{1,4})$/.exec(canonical);
  if (mapped === null) return canonical;
  const [high, low] = [parseInt(mapped[2], 16), parseInt(mapped[3], 16)];
  return `::${mapped[1] ?? ''}${high >> 8}.${high & 255}.${low >> 8}.${low & 255}`;
}

// curl keeps an IPv6 literal as the URL writes it unless inet_ntop's spelling is shorter. The
// parser's own is never longer than inet_ntop's, whose dotted quad takes at least as many
// characters as the two groups it stands for.
function curlIPv6(canonical, written) {
  if (written === canonical) return canonical;
  const spelled = inetNtopSpelling(canonical);
  return spelled.length < written.length ? spelled : written.toLowerCase();
}

// The host is text[start, end); a trailing dot is no part of the name.
function nameListMatches(names, text, start, end) {
  const last = end > start && text.charCodeAt(end - 1) === 0x2e ? end - 1 : end;
  if (last === start) return false;
  for (const entry of names) if (nameMatches(text, start, last, entry)) return true;
  return false;
}

function matchesNoProxy(list, url) {
  requireString(list, 'list');
  requireString(url, 'url');
  const target = matchTarget(url);
  if (!list) return false;
  const parsed = parsedList(list);
  if (parsed.all) return true;
  const { text, start, end, kind } = target;
  if (kind === 'name') return nameListMatches(parsed.names, text, start, end);
  // IPv6 literals are never read in place.
  const written = writtenHost(url, target);
  if (kind === 'ipv6') {
    const host = curlIPv6(text.slice(start, end), written);
    return nameListMatches(parsed.names, host, 0, host.length);
  }
  // Written with a trailing dot, an address is a name to curl, which ranges never match.
  if (written !== null && written.endsWith('.')) {
    return nameListMatches(parsed.names, written.toLowerCase(), 0, written.length);
  }
  const address = parseIPv4(text, start, end);
  for (const range of parsed.ipv4) if (ipv4Matches(address, range)) return true;
  return false;
}

module.exports = { matchesNoProxy };
