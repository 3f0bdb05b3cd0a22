'use strict';

// How each kind of entry reaches a target: a socket to the target itself, or to a proxy that
// carries the bytes on (a CONNECT tunnel for https: targets). The TLS with an https: target is
// the route connector's, over whichever socket this answers.
const { connectTcp, connectTls, hostPort } = require('./connections');
const { openTunnel } = require('./tunnel');

// `context`: { target, signal, timeouts, proxyTls, authorization, converse } for this attempt:
// `authorization` the Proxy-Authorization of a first try, `converse()` a new authentication.
const REACH = {
  DIRECT: (_, { target, signal, timeouts }) =>
    connectTcp(target.host, target.port, timeouts.connect, signal),
  PROXY: (entry, context) => throughHttpProxy(entry, context, connectToProxy),
  HTTPS: (entry, context) => throughHttpProxy(entry, context, connectToTlsProxy),
};

function connectToProxy(entry, { signal, timeouts }) {
  return connectTcp(entry.host, entry.port, timeouts.connect, signal);
}

function connectToTlsProxy(entry, { signal, timeouts, proxyTls }) {
  return connectTls(undefined, entry.host, entry.port, proxyTls, timeouts.connect, signal);
}

// An http: target's request goes to the proxy itself, in the absolute form; an https: one
// through a tunnel, authenticated on its connection when the proxy asks.
async function throughHttpProxy(entry, context, connect) {
  const { target, signal, timeouts, authorization, converse } = context;
  const reached = await connect(entry, context);
  if (!target.secure) return reached;
  const authority = hostPort(target.host, target.port);
  const conversation = converse();
  try {
    const asked = { authorization, conversation };
    return await openTunnel(reached, authority, asked, timeouts.proxyAnswer, signal);
  } finally {
    conversation.close();
  }
}

// The kinds this agent connects through; others are passed over as unsupported.
const CONNECTING_KINDS = new Set(Object.keys(REACH));

function reachThrough(entry, context) {
  return REACH[entry.kind](entry, context);
}

module.exports = { reachThrough, CONNECTING_KINDS };
