'use strict';
// Proxies on 127.0.0.1 that ask for authentication, for the agent's and the dispatcher's tests:
//   const proxy = await startAuthenticatingProxy({ challenge, close })
//     offers Basic, NTLM and Negotiate (in that order) and lets a connection through after one
//     Negotiate leg, two NTLM legs (`challenge` its NTLM challenge), or BASIC on each request;
//     the http: answer ("through <scheme>") and the tunnelled one name the scheme; `close`: each
//     407 closes its connection. A scripted proxy (see scripted-proxy.js): proxy.requests, ...
//   const echo = await startEchoOrigin({ basic })
//     answers "<method> <target> <whether Proxy-Authorization came> <body length>" once it has
//     read the body; with `basic`, as a proxy that asks for that Proxy-Authorization first
//     (a 407 offering Basic, after the body was read); echo.url, echo.port, echo.close()
const http = require('node:http');
const { startScriptedProxy } = require('./scripted-proxy');

const BASIC = `Basic ${Buffer.from('alice:pw').toString('base64')}`;
const OFFER = ['Basic realm="a, Negotiate"', 'NTLM', 'Negotiate'];

function startAuthenticatingProxy({ challenge = 'Y2hhbGxlbmdl', close = false } = {}) {
  const through = new Map(); // connection → scheme it authenticated with
  const ntlmStarted = new Set(); // connections that sent NTLM's first leg
  const refuse = (offer = OFFER) => ({
    status: 407,
    headers: { 'Proxy-Authenticate': offer, ...(close ? { connection: 'close' } : {}) },
    body: 'authenticate first',
    close,
  });
  const pass = (request, scheme) => {
    if (scheme !== 'Basic') through.set(request.connection, scheme);
    return request.method === 'CONNECT'
      ? { tunnel: true }
      : { status: 200, body: `through ${scheme}` };
  };
  return startScriptedProxy((request) => {
    const known = through.get(request.connection);
    if (known !== undefined) return pass(request, known);
    const [scheme, token] = (request.headers['proxy-authorization'] ?? '').split(' ');
    if (scheme === 'Basic' && `Basic ${token}` === BASIC) return pass(request, 'Basic');
    if (scheme === 'Negotiate' && token) return pass(request, 'Negotiate');
    if (scheme === 'NTLM' && token) {
      if (ntlmStarted.has(request.connection)) return pass(request, 'NTLM');
      ntlmStarted.add(request.connection);
      return refuse(`NTLM ${challenge}`);
    }
    return refuse();
  });
}

async function startEchoOrigin({ basic } = {}) {
  const server = http.createServer((request, response) => {
    let length = 0;
    request.on('data', (chunk) => {
      length += chunk.length;
    });
    request.on('end', () => {
      const authorization = request.headers['proxy-authorization'];
      if (basic !== undefined && authorization !== basic) {
        response.writeHead(407, { 'Proxy-Authenticate': 'Basic realm="echo"' });
        response.end('authenticate first');
        return;
      }
      response.end(`${request.method} ${request.url} ${authorization !== undefined} ${length}`);
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  return {
    port,
    url: `http://127.0.0.1:${port}/echo?q`,
    close: () => {
      server.closeAllConnections();
      server.close();
    },
  };
}

module.exports = { BASIC, startAuthenticatingProxy, startEchoOrigin };
