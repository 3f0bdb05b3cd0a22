'use strict';
// Proxies that fail in each way a dead one does, on 127.0.0.1, each counting the connections it
// accepted:
//   const dead = await startDeadProxies();
//   dead.refused.port   // nothing listens there
//   dead.closing.port   // closes each connection as soon as it is accepted
//   dead.silent.port    // accepts and never answers
//   dead.closing.connections(), dead.silent.connections()
//   await dead.close()
const net = require('node:net');

function listen(server) {
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => resolve(server.address().port));
  });
}

async function counting(onConnection) {
  let connections = 0;
  const sockets = new Set();
  const server = net.createServer((socket) => {
    connections += 1;
    sockets.add(socket);
    socket.on('error', () => {});
    socket.on('close', () => sockets.delete(socket));
    onConnection(socket);
  });
  const port = await listen(server);
  return {
    port,
    connections: () => connections,
    close: () => {
      for (const socket of sockets) socket.destroy();
      return new Promise((resolve) => server.close(resolve));
    },
  };
}

async function refusedPort() {
  const server = net.createServer();
  const port = await listen(server);
  await new Promise((resolve) => server.close(resolve));
  return port;
}

async function startDeadProxies() {
  const closing = await counting((socket) => socket.destroy());
  const silent = await counting(() => {});
  return {
    refused: { port: await refusedPort() },
    closing,
    silent,
    close: () => Promise.all([closing.close(), silent.close()]),
  };
}

module.exports = { startDeadProxies };
