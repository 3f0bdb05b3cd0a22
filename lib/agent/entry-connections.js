'use strict';

// How each kind of entry reaches a target: a socket to the target itself, or to a proxy that
// carries the bytes on (a CONNECT tunnel for https: targets and upgrades). The TLS with an
// https: target is the route connector's, over whichever socket this answers.
const { connectTcp, connectTls, hostPort } = require('./connections');
const { openTunnel } = require('./tunnel');
const { socks5Connect, socks4Connect } = require('./socks-handshake');

// `context`: { target, signal, timeouts, proxyTls, authorization, converse, credentials } for
// this attempt: `authorization` the Proxy-Authorization of a first try, `converse()` a new
// authentication, `credentials` the proxy's identity for SOCKS.
const REACH = {
  DIRECT: (_, { target, signal, timeouts }) =>
    connectTcp(target.host, target.port, timeouts.connect, signal),
  PROXY: (entry, context) => throughHttpProxy(entry, context, connectToProxy),
  HTTPS: (entry, context) => throughHttpProxy(entry, context, connectToTlsProxy),
  SOCKS5: (entry, context) => throughSocks(entry, context, socks5Connect),
  SOCKS4: (entry, context) => throughSocks(entry, context, socks4Connect),
  // Written without a version: WinHTTP and Internet Options name SOCKS servers of version 4's
  // era so, and curl reads socks:// as version 4.
  SOCKS: (entry, context) => throughSocks(entry, context, socks4Connect),
};

function connectToProxy(entry, { signal, timeouts }) {
  return connectTcp(entry.host, entry.port, timeouts.connect, signal);
}

// `proxyTls()`: the TLS options for a proxy, once the roots are known.
async function connectToTlsProxy(entry, { signal, timeouts, proxyTls }) {
  return connectTls(undefined, entry.host, entry.port, await proxyTls(), timeouts.connect, signal);
}

// An http: target's request goes to the proxy itself, in the absolute form; an https: one, or
// one that asks for an upgrade, through a tunnel, authenticated on its connection when the
// proxy asks.
async function throughHttpProxy(entry, context, connect) {
  const { target, signal, timeouts, authorization, converse } = context;
  const reached = await connect(entry, context);
  if (!tunnelled(target)) return reached;
  const authority = hostPort(target.host, target.port);
  const conversation = converse();
  try {
    const asked = { authorization, conversation };
    return await openTunnel(reached, authority, asked, timeouts.proxyAnswer, signal);
  } finally {
    conversation.close();
  }
}

// The target's bytes through a SOCKS proxy, whatever the target's scheme: an http: target's
// request goes in the origin form, as if direct.
async function throughSocks(entry, context, handshake) {
  const { target, signal, timeouts, credentials } = context;
  const reached = await connectToProxy(entry, context);
  return handshake(reached, target, credentials, timeouts.proxyAnswer, signal);
}

// Whether an http: target's request goes to the proxy itself, in the absolute form.
const takesRequests = (entry) => entry.kind === 'PROXY' || entry.kind === 'HTTPS';

// Whether a target's bytes go through a CONNECT tunnel on a proxy that takes requests: an
// https: one, and an http: one whose request asks for an upgrade, which proxies pass on as an
// upgrade only in a tunnel; its request then goes in the origin form, as if direct.
const tunnelled = (target) => target.secure || target.upgrade === true;

// Whether a request to `target` goes to the proxy of `entry` itself, in the absolute form.
const absoluteForm = (target, entry) => !tunnelled(target) && takesRequests(entry);

// The kinds this agent connects through; others are passed over as unsupported.
const CONNECTING_KINDS = new Set(Object.keys(REACH));

function reachThrough(entry, context) {
  return REACH[entry.kind](entry, context);
}

module.exports = { reachThrough, takesRequests, absoluteForm, CONNECTING_KINDS };
