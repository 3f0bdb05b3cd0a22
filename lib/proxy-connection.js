'use strict';

// One connection to a proxy, kept for a whole conversation: requests on it one at a time, each
// answer read whole before the next request is written, CONNECT included, and TLS to the target
// inside a tunnel. Sockets are handed out as soon as they exist, before they are up, so that the
// caller can destroy them whatever becomes of the wait.
const http = require('node:http');
const net = require('node:net');
const tls = require('node:tls');
const { Duplex } = require('node:stream');
const { bareHostname } = require('./ip-literals');
const { codes } = require('./errors');

const {
  ERR_PROXY_RESOLVER_ANSWER_CUT_SHORT,
  ERR_PROXY_RESOLVER_ANSWER_OVERRUN,
  ERR_PROXY_RESOLVER_CONNECTION_CLOSED,
} = codes;

// { socket, ready }: ready resolves once `event` has come, rejects with the socket's error.
function opening(socket, event) {
  const ready = new Promise((resolve, reject) => {
    socket.once(event, () => {
      socket.removeListener('error', reject);
      resolve(socket);
    });
    socket.once('error', reject);
  });
  return { socket, ready };
}

// TLS, checked against `host` and `ca`. An IP literal cannot be a server name, and Node then
// checks the certificate against `host`, else against the host the socket connected to: for a
// tunnel, that is the proxy, which would pass for the target. So `host` is always given.
function tlsOptions(host, ca) {
  return { host, ca, servername: net.isIP(host) ? undefined : host };
}

// TLS for an https: proxy; the caller accepts no other scheme but http:.
function connectToProxy(proxy, ca) {
  const host = bareHostname(proxy);
  if (proxy.protocol === 'https:') {
    const port = Number(proxy.port) || 443;
    return opening(tls.connect({ ...tlsOptions(host, ca), port }), 'secureConnect');
  }
  return opening(net.connect(Number(proxy.port) || 80, host), 'connect');
}

function startTls(tunnel, target, ca) {
  const secure = tls.connect({ ...tlsOptions(bareHostname(target), ca), socket: tunnel });
  return opening(secure, 'secureConnect');
}

// Reads a whole body from a response.
function readBody(response) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    response.on('data', (chunk) => chunks.push(chunk));
    response.once('end', () => resolve(Buffer.concat(chunks)));
    response.once('error', reject);
  });
}

const FRAMING = /^(?:content-length|transfer-encoding)$/i;

// A CONNECT answer is handed over with the socket, its body unread. Node's parser reads the body
// here, as it would on the plain path (chunked or by length): it is given the answer's framing
// fields, then `head` and what follows on the socket. "Connection: close" makes it refuse any
// byte past the body, which the proxy may not send before the next request. The socket is left
// paused for that request.
function readConnectBody(response, socket, head) {
  const raw = response.rawHeaders;
  let framing = '';
  for (let i = 0; i < raw.length; i += 2) {
    if (FRAMING.test(raw[i])) framing += `${raw[i]}: ${raw[i + 1]}\r\n`;
  }
  // Read as empty, as before the parser read these bodies: no framing would mean until close.
  if (framing === '') framing = 'Content-Length: 0\r\n';
  return new Promise((resolve, reject) => {
    const replay = new Duplex({ read() {}, write: (chunk, encoding, callback) => callback() });
    let answer;
    // A read after the body ended would otherwise go nowhere: the parser has let go of the replay.
    const onData = (chunk) =>
      answer?.complete ? fail(new ERR_PROXY_RESOLVER_ANSWER_OVERRUN()) : replay.push(chunk);
    const onClose = () => replay.destroy(new ERR_PROXY_RESOLVER_ANSWER_CUT_SHORT());
    const detach = () => {
      socket.removeListener('data', onData);
      socket.removeListener('close', onClose);
      socket.pause();
    };
    const fail = (error) => {
      detach();
      const overrun = error.code === 'HPE_CLOSED_CONNECTION';
      reject(overrun ? new ERR_PROXY_RESOLVER_ANSWER_OVERRUN() : error);
    };
    const request = http.request({ createConnection: () => replay });
    request.once('error', fail);
    request.once('response', (parsed) => {
      answer = parsed;
      readBody(answer).then((body) => {
        detach();
        resolve(body);
      }, fail);
    });
    request.end();
    replay.push(`HTTP/1.1 ${response.statusCode} -\r\n${framing}Connection: close\r\n\r\n`);
    if (head.length) replay.push(head);
    socket.on('data', onData);
    socket.once('close', onClose);
    socket.resume();
  });
}

// One request on `socket`, kept open for the next: resolves with the answer and its body.
// For CONNECT, `tunnel` is the socket once the answer is 200.
function exchange(socket, options) {
  return new Promise((resolve, reject) => {
    if (socket.destroyed) {
      reject(new ERR_PROXY_RESOLVER_CONNECTION_CLOSED());
      return;
    }
    // A socket left paused by readConnectBody flows again: the answer can only come once this
    // request has been written, by when the request's parser listens.
    const request = http.request({ ...options, createConnection: () => socket.resume() });
    // The connection is handed back once the request has closed; that may come before a
    // promise reaction to the body's end runs.
    const closed = new Promise((resolveClose) => request.once('close', resolveClose));
    request.once('error', reject);
    request.once('connect', (response, tunnel, head) => {
      if (response.statusCode === 200) {
        resolve({ response, body: Buffer.alloc(0), tunnel });
        return;
      }
      readConnectBody(response, tunnel, head).then((body) => resolve({ response, body }), reject);
    });
    request.once('response', (response) => {
      Promise.all([readBody(response), closed]).then(
        ([body]) => resolve({ response, body }),
        reject,
      );
    });
    request.end(options.body);
  });
}

module.exports = { connectToProxy, startTls, exchange };
