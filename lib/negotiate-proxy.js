'use strict';

// One request through a proxy that demands Negotiate, over Node's http: the first request
// carries the first leg's token, each 407 that carries a challenge gets the next leg, all on one
// connection (NTLM's legs must share it). An https target is reached through CONNECT, and the
// request then goes over TLS inside the tunnel.
const http = require('node:http');
const net = require('node:net');
const tls = require('node:tls');
const { checkObject, checkUrl } = require('./arguments');

// "Negotiate" alone, or followed by a token; a header may list several schemes.
const NEGOTIATE = /^Negotiate(?:\s+([A-Za-z0-9+/]+=*))?$/i;

// The Negotiate token of the named headers: a string, '' for a bare "Negotiate", or undefined
// when no header offers Negotiate.
function negotiateToken(response, names) {
  const raw = response.rawHeaders;
  for (let i = 0; i < raw.length; i += 2) {
    if (!names.includes(raw[i].toLowerCase())) continue;
    for (const part of raw[i + 1].split(',')) {
      const match = NEGOTIATE.exec(part.trim());
      if (match) return match[1] ?? '';
    }
  }
  return undefined;
}

const CHALLENGE_HEADERS = ['proxy-authenticate'];
// Where a proxy may put its final token on the answer that lets the request through.
const FINAL_TOKEN_HEADERS = ['proxy-authenticate', 'www-authenticate', 'proxy-authentication-info'];

function connect(proxy) {
  return new Promise((resolve, reject) => {
    const socket = net.connect(Number(proxy.port) || 80, proxy.hostname.replace(/^\[(.*)\]$/, '$1'));
    socket.once('connect', () => {
      socket.removeListener('error', reject);
      resolve(socket);
    });
    socket.once('error', reject);
  });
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

// The bytes of a CONNECT answer's body that follow its head on the socket. A CONNECT answer
// is handed over as the socket itself, so the body of a 407 has to be read off it by its length
// before the next leg may be written.
function drainConnectBody(socket, head, length) {
  return new Promise((resolve, reject) => {
    let remaining = length - head.length;
    if (remaining < 0) reject(new Error('The proxy sent more than its 407 answer on the connection'));
    if (remaining <= 0) return resolve();
    const onData = (chunk) => {
      remaining -= chunk.length;
      if (remaining > 0) return;
      socket.removeListener('data', onData);
      socket.removeListener('close', onClose);
      socket.pause();
      if (remaining < 0) reject(new Error('The proxy sent more than its 407 answer on the connection'));
      else resolve();
    };
    const onClose = () => reject(new Error('The proxy closed the connection in the middle of its answer'));
    socket.on('data', onData);
    socket.once('close', onClose);
    socket.resume();
  });
}

// One request on `socket`, kept open for the next: resolves with the answer and its body.
// For CONNECT, `socket` is the tunnel once the answer is 200.
function exchange(socket, options) {
  return new Promise((resolve, reject) => {
    if (socket.destroyed) {
      reject(new Error('The proxy closed the connection during the Negotiate conversation'));
      return;
    }
    // A socket left paused by drainConnectBody flows again: the answer can only come once this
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
      const length = Number(response.headers['content-length'] ?? 0);
      drainConnectBody(tunnel, head, length).then(() => resolve({ response, body: Buffer.alloc(0) }), reject);
    });
    request.once('response', (response) => {
      Promise.all([readBody(response), closed]).then(([body]) => resolve({ response, body }), reject);
    });
    request.end(options.body);
  });
}

function startTls(tunnel, target, ca) {
  return new Promise((resolve, reject) => {
    const host = target.hostname.replace(/^\[(.*)\]$/, '$1');
    const secure = tls.connect({ socket: tunnel, ca, servername: net.isIP(host) ? undefined : host });
    secure.once('secureConnect', () => {
      secure.removeListener('error', reject);
      resolve(secure);
    });
    secure.once('error', reject);
  });
}

function answer(response, body, done, mutual) {
  return { statusCode: response.statusCode, headers: response.headers, body, done, mutual };
}

function negotiateProxyFactory(createNegotiateContext, spnForProxy) {
  // requestThroughNegotiateProxy(proxyUrl, targetUrl, options): the target's answer as
  // {statusCode, headers, body, done, mutual}. A 407 the conversation cannot answer is returned
  // as it came.
  return async function requestThroughNegotiateProxy(proxyUrl, targetUrl, options = {}) {
    const proxy = new URL(checkUrl('proxyUrl', proxyUrl));
    const target = new URL(checkUrl('targetUrl', targetUrl));
    const { method = 'GET', headers = {}, body, ca, username, password, domain } = checkObject('options', options);
    const spn = options.spn ?? await spnForProxy(proxy);
    const context = createNegotiateContext({ spn, username, password, domain });
    const tunnelled = target.protocol === 'https:';
    const targetPort = target.port || (tunnelled ? '443' : '80');
    const proxyLeg = tunnelled
      ? { method: 'CONNECT', path: `${target.hostname}:${targetPort}`, headers: { host: `${target.hostname}:${targetPort}` } }
      : { method, path: target.href, headers: { ...headers, host: target.host }, body };
    let socket;
    try {
      socket = await connect(proxy);
      let step = await context.step(null);
      for (;;) {
        const leg = await exchange(socket, {
          ...proxyLeg,
          headers: { ...proxyLeg.headers, connection: 'keep-alive', 'proxy-authorization': `Negotiate ${step.token}` },
        });
        const { response } = leg;
        if (response.statusCode === 407) {
          const challenge = negotiateToken(response, CHALLENGE_HEADERS);
          if (!challenge || step.done) return answer(response, leg.body, step.done, false);
          step = await context.step(challenge);
          continue;
        }
        // Through: a final token, when the proxy sends one, must prove the proxy.
        let mutual = false;
        const finalToken = response.statusCode < 300 ? negotiateToken(response, FINAL_TOKEN_HEADERS) : undefined;
        if (finalToken && !step.done) {
          step = await context.step(finalToken);
          mutual = step.done;
        }
        if (!leg.tunnel) return answer(response, leg.body, step.done, mutual);
        const secure = await startTls(leg.tunnel, target, ca);
        socket = secure;
        const { response: final, body: finalBody } = await exchange(secure, {
          method, path: `${target.pathname}${target.search}`, headers: { ...headers, host: target.host }, body,
        });
        return answer(final, finalBody, step.done, mutual);
      }
    } finally {
      context.close();
      socket?.destroy();
    }
  };
}

module.exports = { negotiateProxyFactory, negotiateToken };
