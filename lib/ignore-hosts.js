'use strict';

// GNOME's ignore-hosts (org.gnome.system.proxy), as GLib's GNOME proxy resolver reads it (its
// documentation: GSimpleProxyResolver's ignore-hosts), checked against Debian 12's GLib 2.74 and
// glib-networking 2.74 (test/linux/gnome-settings.test.js asks it row by row). The library joins
// the list's entries with commas.
// - "example.com", ".example.com" and "*.example.com" match example.com and every name under it,
//   case-insensitively; the URL's host is compared in its ASCII form, the entry as written, so
//   "xn--caf-dma.example" matches café.example and "bücher.example" nothing; a host with a
//   trailing dot is another name;
// - an IPv4 or IPv6 address matches that address, and "address/bits" the range; address entries
//   match only hosts written as addresses, name entries only hosts written as names;
// - "entry:port" ("[::1]:443" for IPv6) matches only a URL that writes that port itself;
// - there is no implicit loopback exemption: GNOME lists localhost, 127.0.0.0/8 and ::1 itself.
const { validateString } = require('./validators');
const { matchTarget, writtenPort } = require('./match-target');
const { hostIs, hostEndsWith } = require('./host-comparisons');
const { parseRange, rangeHolds } = require('./ip-ranges');
const { createListCache } = require('./list-cache');

// { range } or { name }, each with its port (0: any), or null.
function parseEntry(entry) {
  let host = entry;
  let port = 0;
  const bracketed = /^\[([^\]]*)\]:(\d+)$/.exec(entry);
  const withPort = /^([^:]*):(\d+)$/.exec(entry);
  if (bracketed || withPort) {
    [, host] = bracketed || withPort;
    port = Number((bracketed || withPort)[2]);
  }
  const range = parseRange(host);
  if (range) return { range, port };
  const name = host.replace(/^\*?\./, '');
  if (!name) return null;
  return { name, port };
}

function parseIgnoreHosts(text) {
  const entries = [];
  // GLib takes each entry as written: one with white space around it matches nothing.
  for (const raw of text.toLowerCase().split(',')) {
    const entry = raw ? parseEntry(raw) : null;
    if (entry) entries.push(entry);
  }
  return entries;
}

const parsedList = createListCache(parseIgnoreHosts);

function entryMatches(entry, target) {
  if (entry.range) return rangeHolds(entry.range, target);
  if (target.kind !== 'name') return false;
  return hostIs(entry.name, target) || hostEndsWith(`.${entry.name}`, target);
}

function matchesIgnoreHosts(list, url) {
  validateString(list, 'list');
  validateString(url, 'url');
  const target = matchTarget(url);
  const entries = parsedList(list);
  if (entries.length === 0) return false;
  const port = entries.some((entry) => entry.port !== 0) ? writtenPort(url) : 0;
  for (const entry of entries) {
    if ((entry.port === 0 || entry.port === port) && entryMatches(entry, target)) return true;
  }
  return false;
}

module.exports = { matchesIgnoreHosts };
