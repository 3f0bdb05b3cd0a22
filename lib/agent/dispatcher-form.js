'use strict';

// A dispatched request's target, and the request as the connection that carries it needs it:
// through a proxy, an http: target's path in the absolute form with the proxy's own
// Proxy-Authorization; direct or in a tunnel, the origin form. Every connection's client stands
// for one socket, not for the target, so the Host header is always the request's own.
const { isIP } = require('node:net');
const { absoluteForm } = require('./entry-connections');

// Targets by origin: a process sends its requests to few origins, and parsing one per request
// would cost as much as the rest of the routing.
const targets = new Map();
const MOST_ORIGINS = 1000;

function targetOf(origin) {
  const key = String(origin);
  let target = targets.get(key);
  if (target === undefined) {
    const url = new URL(key);
    const secure = url.protocol === 'https:';
    const host = url.hostname.startsWith('[') ? url.hostname.slice(1, -1) : url.hostname;
    const port = Number(url.port) || (secure ? 443 : 80);
    const written = isIP(host) === 6 ? `[${host}]` : host;
    target = Object.freeze({
      protocol: url.protocol,
      secure,
      host,
      port,
      origin: `${url.protocol}//${url.host}`,
      hostHeader: url.host,
      hostPort: `${written}:${port}`,
    });
    if (targets.size >= MOST_ORIGINS) targets.delete(targets.keys().next().value);
    targets.set(key, target);
  }
  return target;
}

// undici asks for an upgrade with `upgrade` (its upgrade API, WebSocket) or CONNECT (its connect
// API); the request goes on the connection it takes over.
const upgradeAsked = (opts) => Boolean(opts.upgrade) || opts.method === 'CONNECT';

// The target of such a request: an http: one is reached through a tunnel on a proxy.
function upgradeTargetOf(origin) {
  const target = targetOf(origin);
  return target.secure ? target : Object.freeze({ ...target, upgrade: true });
}

// undici takes headers as a flat array, an object, or pairs; the shaped request's are a flat
// array.
function flatHeaders(headers) {
  if (headers === undefined || headers === null) return [];
  if (Array.isArray(headers)) return [...headers];
  const flat = [];
  if (typeof headers[Symbol.iterator] === 'function') {
    for (const [name, value] of headers) flat.push(name, value);
    return flat;
  }
  for (const name of Object.keys(headers)) flat.push(name, headers[name]);
  return flat;
}

// `entry` carried the request's connection; `authorization` is the proxy's, if any.
function shapeRequest(opts, target, entry, authorization) {
  const given = flatHeaders(opts.headers);
  const headers = [];
  let hasHost = false;
  for (let n = 0; n < given.length; n += 2) {
    const name = String(given[n]).toLowerCase();
    // Only the dispatcher's own Proxy-Authorization goes out, and only to the proxy it is for.
    if (name === 'proxy-authorization' && !target.secure) continue;
    if (name === 'host') hasHost = true;
    headers.push(given[n], given[n + 1]);
  }
  if (!hasHost) headers.push('host', target.hostHeader);
  const throughProxy = absoluteForm(target, entry);
  if (throughProxy && authorization !== undefined) {
    headers.push('proxy-authorization', authorization);
  }
  const path = throughProxy ? `${target.origin}${opts.path}` : opts.path;
  return { ...opts, path, headers, maxRedirections: 0 };
}

module.exports = { targetOf, upgradeTargetOf, upgradeAsked, shapeRequest };
