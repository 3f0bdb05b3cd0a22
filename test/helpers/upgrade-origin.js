'use strict';
// An http: origin on 127.0.0.1 that takes upgrades, and the clients that ask it for one:
//   const origin = await startUpgradeOrigin();
//     // an upgrade is answered 101 (a CONNECT 200), then "hello <the request's target>\n", then
//     // every byte echoed; any other request "plain <target>"; origin.url, origin.port,
//     // await origin.close()
//   await upgradeWithAgent(url, { agent })         // http.request with Upgrade headers
//   await upgradeWithDispatcher(url, dispatcher)   // undici.upgrade
//   await connectWithDispatcher(url, dispatcher)   // undici.connect
//     // each answers the bytes the origin sent once "ping\n" went both ways:
//     // "hello /path\nping\n"; a failure, or an answer other than 101, rejects
const http = require('node:http');
const undici = require('undici');

async function startUpgradeOrigin() {
  const sockets = new Set();
  const server = http.createServer((request, response) => response.end(`plain ${request.url}`));
  // Both a 101 and a CONNECT's 200 hand the connection over.
  const takeOver = (status) => (request, socket, head) => {
    sockets.add(socket);
    socket.on('error', () => {});
    socket.once('close', () => sockets.delete(socket));
    socket.write(`HTTP/1.1 ${status}\r\n\r\nhello ${request.url}\n`);
    if (head.length > 0) socket.write(head);
    socket.on('data', (chunk) => socket.write(chunk));
  };
  server.on('upgrade', takeOver('101 Switching Protocols\r\nConnection: Upgrade\r\nUpgrade: echo'));
  server.on('connect', takeOver('200 Connection established'));
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  return {
    url: `http://127.0.0.1:${port}`,
    port,
    close: () => {
      for (const socket of sockets) socket.destroy();
      server.closeAllConnections();
      return new Promise((resolve) => server.close(resolve));
    },
  };
}

// The origin's greeting, then "ping\n" sent and echoed; the socket closed after.
function converse(socket) {
  return new Promise((resolve, reject) => {
    let text = '';
    let pinged = false;
    socket.setEncoding('utf8');
    socket.on('data', (chunk) => {
      text += chunk;
      if (!pinged && text.endsWith('\n')) {
        pinged = true;
        socket.write('ping\n');
      } else if (pinged && text.endsWith('ping\n')) {
        socket.destroy();
        resolve(text);
      }
    });
    socket.once('error', reject);
    socket.once('close', () => reject(new Error(`closed after ${JSON.stringify(text)}`)));
  });
}

function upgradeWithAgent(url, options) {
  return new Promise((resolve, reject) => {
    const headers = { Connection: 'Upgrade', Upgrade: 'echo' };
    const request = http.request(url, { ...options, headers });
    request.on('upgrade', (response, socket, head) => {
      if (head.length > 0) socket.unshift(head);
      converse(socket).then(resolve, reject);
    });
    request.on('response', (response) => {
      response.resume();
      reject(new Error(`answered ${response.statusCode} instead of an upgrade`));
    });
    request.on('error', reject);
    request.end();
  });
}

async function upgradeWithDispatcher(url, dispatcher) {
  const { socket } = await undici.upgrade(url, { dispatcher, protocol: 'echo' });
  return converse(socket);
}

async function connectWithDispatcher(url, dispatcher) {
  const { socket } = await undici.connect(url, { dispatcher });
  return converse(socket);
}

module.exports = {
  startUpgradeOrigin,
  upgradeWithAgent,
  upgradeWithDispatcher,
  connectWithDispatcher,
};
