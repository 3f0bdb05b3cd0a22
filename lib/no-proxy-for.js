'use strict';

// KDE's NoProxyFor (kioslaverc, [Proxy Settings]) as KIO reads it (KProtocolManager; the proxy
// page of KDE's settings: "Wildcard characters such as '*' or '?' are not supported"):
// - entries separated by commas or white space, compared without regard to case;
// - an entry matches a host it ends (compared as text from the end, as KIO does: ".kde.org"
//   matches every name under kde.org, "kde.org" also kde.org itself and, as KIO, "mykde.org"),
//   or "host:port" where the URL writes a port; an entry that ends in "/host" (a URL) matches
//   that host exactly;
// - "<local>" matches host names without a period;
// - an IPv4 or IPv6 address, or "address/bits", matches hosts written as addresses in it (KIO
//   also looks names up to match them against ranges; the library never sends a name lookup to
//   decide a bypass, so a range matches addresses only);
// - with ReversedException the list names the hosts that do use the proxy (resolve-proxy.js).
const { validateString } = require('./validators');
const { matchTarget, writtenPort } = require('./match-target');
const { parseRange, rangeHolds } = require('./ip-ranges');
const { createListCache } = require('./list-cache');

function parseNoProxyFor(text) {
  const list = { local: false, ranges: [], suffixes: [], exact: [] };
  for (const entry of text.toLowerCase().split(/[,\s]+/)) {
    if (!entry) continue;
    const range = parseRange(entry);
    if (entry === '<local>') list.local = true;
    else if (range) list.ranges.push(range);
    else if (entry.includes('/')) list.exact.push(entry.slice(entry.lastIndexOf('/') + 1));
    else list.suffixes.push(entry);
  }
  return list;
}

const parsedList = createListCache(parseNoProxyFor);

function textMatches(list, host) {
  return list.exact.includes(host) || list.suffixes.some((entry) => host.endsWith(entry));
}

function matchesNoProxyFor(list, url) {
  validateString(list, 'list');
  validateString(url, 'url');
  const target = matchTarget(url);
  const parsed = parsedList(list);
  const host = target.text.slice(target.start, target.end);
  if (textMatches(parsed, host)) return true;
  const port = writtenPort(url);
  if (port !== 0 && textMatches(parsed, `${host}:${port}`)) return true;
  if (parsed.local && target.kind === 'name' && host && !host.includes('.')) return true;
  return parsed.ranges.some((range) => rangeHolds(range, target));
}

module.exports = { matchesNoProxyFor };
