'use strict';

// The connections an entry takes: TCP to a host, TLS to an HTTPS proxy (checked against the
// proxy's name), and TLS to the target, over whichever socket reached it, checked against the
// target's own name or IP literal. Each wait has its deadline and the request's signal.
const net = require('node:net');
const tls = require('node:tls');
const { stage } = require('./stage');

// The request options that shape the target's TLS, as https.Agent passes them on.
const TARGET_TLS_OPTIONS = [
  'ca',
  'cert',
  'key',
  'pfx',
  'passphrase',
  'ciphers',
  'crl',
  'ecdhCurve',
  'minVersion',
  'maxVersion',
  'secureOptions',
  'secureProtocol',
  'sigalgs',
  'rejectUnauthorized',
  'checkServerIdentity',
  'ALPNProtocols',
  'session',
];

function connectTcp(host, port, ms, signal) {
  const socket = net.connect({ host, port });
  return stage(socket, `connecting to ${hostPort(host, port)}`, ms, signal, (done) =>
    socket.once('connect', () => done(socket)),
  );
}

// TLS over `socket` (or to host:port when there is none) to `host`, whose name or IP literal
// the certificate must carry unless the request names another server (as https.request takes
// `servername`): a name is sent as the server name, an IP literal never.
function connectTls(socket, host, port, tlsOptions, ms, signal) {
  const servername = tlsOptions.servername ?? (net.isIP(host) === 0 ? host : undefined);
  const secure = tls.connect({ ...tlsOptions, socket, host, port, servername });
  return stage(secure, `TLS with ${hostPort(host, port)}`, ms, signal, (done) =>
    secure.once('secureConnect', () => done(secure)),
  );
}

const hostPort = (host, port) => `${net.isIP(host) === 6 ? `[${host}]` : host}:${port}`;

// The options of TLS that the connection itself takes; every other one shapes its context.
const CONNECTION_OPTIONS = new Set([
  'servername',
  'rejectUnauthorized',
  'checkServerIdentity',
  'ALPNProtocols',
  'session',
]);

const shapesContext = (options) =>
  Object.keys(options).some((name) => !CONNECTION_OPTIONS.has(name));

function targetTlsOptions(options) {
  const chosen = {};
  for (const name of TARGET_TLS_OPTIONS) {
    if (options[name] !== undefined) chosen[name] = options[name];
  }
  if (options.servername !== undefined) chosen.servername = options.servername;
  return chosen;
}

module.exports = { connectTcp, connectTls, hostPort, targetTlsOptions, shapesContext };
