'use strict';

// What both bypass matchers need to know about a URL and their arguments: the checked string
// arguments, the URL's host in one canonical form, and a small cache of parsed lists.

const DEFAULT_PORTS = { 'http:': 80, 'https:': 443, 'ws:': 80, 'wss:': 443, 'ftp:': 21 };

// Lists are few per process (one per setting), so a small bound keeps a caller that builds lists
// on the fly from growing the cache without end; the oldest entry goes first.
const LIST_CACHE_LIMIT = 64;

function describe(value) {
  if (value === null) return 'null';
  if (typeof value === 'function') return `function ${value.name || '<anonymous>'}`;
  if (typeof value === 'object') return `an instance of ${value.constructor?.name ?? 'Object'}`;
  return `type ${typeof value} (${String(value).slice(0, 25)})`;
}

function requireString(value, name) {
  if (typeof value === 'string') return;
  const error = new TypeError(`The "${name}" argument must be of type string. Received ${describe(value)}`);
  error.code = 'ERR_INVALID_ARG_TYPE';
  throw error;
}

// { scheme: 'http', host, port, kind: 'name' | 'ipv4' | 'ipv6' }. The host is lower case (as
// the URL parser leaves it) and an IPv6 address loses its brackets. new URL throws the
// ERR_INVALID_URL TypeError for text it cannot parse.
function matchTarget(url) {
  const parsed = new URL(url);
  let host = parsed.hostname;
  let kind = 'name';
  if (host.startsWith('[')) {
    host = host.slice(1, -1);
    kind = 'ipv6';
  } else if (isDottedQuad(host)) {
    kind = 'ipv4';
  }
  const port = parsed.port ? Number(parsed.port) : DEFAULT_PORTS[parsed.protocol] ?? 0;
  return { scheme: parsed.protocol.slice(0, -1), host, port, kind };
}

// The URL parser writes every IPv4 form as four decimal numbers, so this is all the check needs.
function isDottedQuad(host) {
  return /^\d{1,3}\.\d{1,3}\.\d{1,3}\.\d{1,3}$/.test(host);
}

function createListCache(parse) {
  const parsedLists = new Map();
  return (text) => {
    let parsed = parsedLists.get(text);
    if (parsed === undefined) {
      parsed = parse(text);
      if (parsedLists.size >= LIST_CACHE_LIMIT) parsedLists.delete(parsedLists.keys().next().value);
      parsedLists.set(text, parsed);
    }
    return parsed;
  };
}

module.exports = { requireString, matchTarget, createListCache, LIST_CACHE_LIMIT };
