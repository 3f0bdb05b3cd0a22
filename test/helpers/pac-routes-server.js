'use strict';

// An HTTP or HTTPS server on 127.0.0.1 for PAC scripts, in the test's own process (the library
// under test runs in a child): routes maps a path to a handler (request, response, n), n counting
// that path's requests from 1; other paths answer 404. Resolves to { base, hits, close }, hits
// giving each path's count so far.
const http = require('node:http');
const https = require('node:https');

const PAC_TYPE = { 'Content-Type': 'application/x-ns-proxy-autoconfig' };

// A handler that answers with a script, and extra headers.
const script =
  (text, headers = {}) =>
  (request, response) => {
    response.writeHead(200, { ...PAC_TYPE, ...headers });
    response.end(text);
  };

async function startPacRoutes(routes, tls) {
  const hits = {};
  const sockets = new Set();
  const handle = (request, response) => {
    hits[request.url] = (hits[request.url] || 0) + 1;
    const route = routes[request.url];
    if (route) return route(request, response, hits[request.url]);
    response.writeHead(404);
    response.end();
  };
  const server = tls ? https.createServer(tls, handle) : http.createServer(handle);
  server.on('connection', (socket) => {
    sockets.add(socket);
    socket.on('close', () => sockets.delete(socket));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const scheme = tls ? 'https' : 'http';
  return {
    base: `${scheme}://127.0.0.1:${server.address().port}`,
    hits: (route) => hits[route] || 0,
    close: () => {
      for (const socket of sockets) socket.destroy();
      return new Promise((resolve) => server.close(resolve));
    },
  };
}

module.exports = { startPacRoutes, script, PAC_TYPE };
