'use strict';
// A proxy on 127.0.0.1 whose answers a test decides, to watch a Negotiate conversation leg by
// leg: which connection each request came on and what it carried. HTTP/1.1 with keep-alive;
// requests carry no body (the helper under test sends none in these tests).
//
//   const proxy = await startScriptedProxy((request) => answer, { tls: { key, cert } });
//     tls:     speak TLS with this certificate (an https: proxy)
//     request: { connection, method, target, headers, head }   (connection counts from 1;
//              headers lower-cased; head the request's whole head as text)
//     answer:  { status, headers, body, close } — or { status, headers, chunks: [...] } for a
//              chunked body;
//              { tunnel: true } for a CONNECT: 200, then the bytes go to the target as given in
//              the request line; { tunnel: { key, cert } }: 200, then the proxy answers TLS in
//              the target's place with that certificate, 200 "the proxy" to any request;
//              { raw: text }: these bytes and nothing more (later bytes of the client are read
//              as requests, so a CONNECT answered { raw: '…200…\r\n\r\n' } goes silent);
//              { drip: true }: the head of a 200, one byte of a header at a time, never ending
//   proxy.url, proxy.port, proxy.requests (every request so far), proxy.connections() (how many
//   were accepted), await proxy.idle() (once every accepted connection has closed),
//   await proxy.close()
const https = require('node:https');
const net = require('node:net');
const tls = require('node:tls');

const REASONS = { 200: 'OK', 403: 'Forbidden', 407: 'Proxy Authentication Required' };
const DRIP_INTERVAL = 20;

function parseHead(text) {
  const [line, ...fields] = text.split('\r\n');
  const [method, target] = line.split(' ');
  const headers = {};
  for (const field of fields) {
    const colon = field.indexOf(':');
    headers[field.slice(0, colon).trim().toLowerCase()] = field.slice(colon + 1).trim();
  }
  return { method, target, headers, head: text };
}

function write(socket, { status, headers = {}, body = '', chunks }) {
  const lines = [`HTTP/1.1 ${status} ${REASONS[status] ?? 'Status'}`];
  const framing = chunks
    ? { 'transfer-encoding': 'chunked' }
    : { 'content-length': Buffer.byteLength(body) };
  const all = { ...framing, connection: 'keep-alive', ...headers };
  for (const [name, value] of Object.entries(all)) {
    for (const one of [].concat(value)) lines.push(`${name}: ${one}`);
  }
  const chunk = (text) => `${Buffer.byteLength(text).toString(16)}\r\n${text}\r\n`;
  const content = chunks ? `${chunks.map(chunk).join('')}0\r\n\r\n` : body;
  socket.write(`${lines.join('\r\n')}\r\n\r\n${content}`);
}

function tunnel(socket, target, rest) {
  const colon = target.lastIndexOf(':');
  const host = target.slice(0, colon).replace(/^\[(.*)\]$/, '$1');
  const upstream = net.connect(Number(target.slice(colon + 1)), host, () => {
    socket.write('HTTP/1.1 200 Connection established\r\n\r\n');
    if (rest.length) upstream.write(rest);
    socket.pipe(upstream).pipe(socket);
  });
  upstream.on('error', () => socket.destroy());
  socket.on('error', () => upstream.destroy());
  // The pipe stops reading the client once the target has gone; the client's own close must
  // still be seen.
  upstream.once('close', () => socket.resume());
}

// The proxy itself answers the TLS meant for the target.
function impersonate(socket, rest, { key, cert }) {
  const server = https.createServer({ key, cert }, (request, response) =>
    response.end('the proxy'),
  );
  server.on('tlsClientError', () => socket.destroy());
  socket.write('HTTP/1.1 200 Connection established\r\n\r\n');
  if (rest.length) socket.unshift(rest);
  server.emit('connection', socket);
}

function drip(socket) {
  socket.write('HTTP/1.1 200 OK\r\nx-drip: ');
  const timer = setInterval(() => socket.write('a'), DRIP_INTERVAL);
  socket.once('close', () => clearInterval(timer));
}

async function startScriptedProxy(answer, options = {}) {
  const requests = [];
  const sockets = new Set();
  let connections = 0;
  let idle = Promise.resolve();
  let becameIdle = () => {};
  const onRequests = (socket) => {
    const connection = connections;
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
          if (reply.tunnel === true) tunnel(socket, request.target, buffered);
          else impersonate(socket, buffered, reply.tunnel);
          return;
        }
        if (reply.raw !== undefined) socket.write(reply.raw);
        else if (reply.drip) drip(socket);
        else write(socket, reply);
        if (reply.close) socket.end();
      }
    };
    socket.on('data', onData);
  };
  const server = options.tls ? tls.createServer(options.tls) : net.createServer();
  // Counted on the TCP connection, which a TLS handshake that fails never turns into a request.
  server.on('connection', (socket) => {
    connections += 1;
    if (sockets.size === 0)
      idle = new Promise((resolve) => {
        becameIdle = resolve;
      });
    sockets.add(socket);
    socket.on('error', () => {});
    socket.once('close', () => {
      sockets.delete(socket);
      if (sockets.size === 0) becameIdle();
    });
  });
  server.on(options.tls ? 'secureConnection' : 'connection', onRequests);
  server.on('tlsClientError', () => {});
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  return {
    url: `${options.tls ? 'https' : 'http'}://127.0.0.1:${port}`,
    port,
    requests,
    connections: () => connections,
    idle: () => idle,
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
