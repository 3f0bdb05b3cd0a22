'use strict';
// The peers of the agent's tests over the registry's settings, for the suite that calls this:
// a proxy that answers for any target itself and refuses CONNECT (saying what it was asked),
// an origin on loopback, and the connection settings put back after the suite.
const { before, after } = require('node:test');
const http = require('node:http');
const { startScriptedProxy } = require('./scripted-proxy');
const { CONNECTIONS, preserveRegValue } = require('./windows-registry');

function usingRegistryPeers() {
  const peers = {};
  let restore;
  before(async () => {
    restore = preserveRegValue(CONNECTIONS, 'DefaultConnectionSettings');
    peers.proxy = await startScriptedProxy((request) =>
      request.method === 'CONNECT'
        ? { status: 403, headers: { 'X-Seen': request.target } }
        : { status: 200, body: `proxied ${request.target}` },
    );
    peers.origin = http.createServer((request, response) => response.end(`direct ${request.url}`));
    await new Promise((resolve) => peers.origin.listen(0, '127.0.0.1', resolve));
  });
  after(async () => {
    await peers.proxy?.close();
    peers.origin?.close();
    restore?.();
  });
  return peers;
}

module.exports = { usingRegistryPeers };
