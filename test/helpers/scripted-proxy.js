'use strict';
// A proxy on 127.0.0.1 whose answers a test decides, to watch a Negotiate conversation leg by
// leg: which connection each request came on and what it carried. HTTP/1.1 with keep-alive;
// requests carry no body (the helper under test sends none in these tests).
//
//   const proxy = await startScriptedProxy((request) => answer);
//     request: { connection, method, target, headers }   (connection counts from 1; headers
//              lower-cased)
//     answer:  { status, headers, body } — or { tunnel: true } for a CONNECT: 200, then the bytes
//              go to the target as given in the request line
//   proxy.url, proxy.requests (every request so far), await proxy.close()
const net = require('node:net');

const REASONS = { 200: 'OK', 403: 'Forbidden', 407: 'Proxy Authentication Required' };

function parseHead(text) {
  const [line, ...fields] = text.split('\r\n');
  const [method, target] = line.split(' ');
  const headers = {};
  for (const field of fields) {
    const colon = field.indexOf(':');
    headers[field.slice(0, colon).trim().toLowerCase()] = field.slice(colon + 1).trim();
  }
  return { method, target, headers };
}

function write(socket, { status, headers = {}, body = '' }) {
  const lines = [`HTTP/1.1 ${status} ${REASONS[status] ?? 'Status'}`];
  const all = { 'content-length': Buffer.byteLength(body), connection: 'keep-alive', ...headers };
  for (const [name, value] of Object.entries(all)) {
    for (const one of [].concat(value)) lines.push(`${name}: ${one}`);
  }
  socket.write(`${lines.join('\r\n')}\r\n\r\n${body}`);
}

function tunnel(socket, target, rest) {
  const colon = target.lastIndexOf(':');
  const upstream = net.connect(Number(target.slice(colon + 1)), target.slice(0, colon), () => {
    socket.write('HTTP/1.1 200 Connection established\r\n\r\n');
    if (rest.length) upstream.write(rest);
    socket.pipe(upstream).pipe(socket);
  });
  upstream.on('error', () => socket.destroy());
  socket.on('error', () => upstream.destroy());
}

async function startScriptedProxy(answer) {
  const requests = [];
  const sockets = new Set();
  let connections = 0;
  const server = net.createServer((socket) => {
    const connection = ++connections;
    sockets.add(socket);
    socket.once('close', () => sockets.delete(socket));
    socket.on('error', () => {});
    let buffered = Buffer.alloc(0);
    const onData = (chunk) => {
      buffered = Buffer.concat([buffered, chunk]);
      let end;
      while ((end = buffered.indexOf('\r\n\r\n')) >= 0) {
        const request = { connection, ...parseHead(buffered.subarray(0, end).toString('latin1')) };
        buffered = buffered.subarray(end + 4);
        requests.push(request);
        const reply = answer(request);
        if (reply.tunnel) {
          socket.removeListener('data', onData);
          tunnel(socket, request.target, buffered);
          return;
        }
        write(socket, reply);
        if (reply.close) socket.end();
      }
    };
    socket.on('data', onData);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}`,
    requests,
    close: async () => {
      for (const socket of sockets) socket.destroy();
      await new Promise((resolve) => server.close(resolve));
    },
  };
}

// The token of "Negotiate <token>" in a Proxy-Authorization value, as bytes; null without one.
function negotiateBytes(value) {
  const match = /^Negotiate ([A-Za-z0-9+/=]+)$/.exec(value ?? '');
  return match ? Buffer.from(match[1], 'base64') : null;
}

module.exports = { startScriptedProxy, negotiateBytes };
