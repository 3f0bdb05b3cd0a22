'use strict';
// A proxy on 127.0.0.1 that demands NTLM and checks it, for the agent's tests on every library:
//   const proxy = await startNtlmProxy('pw');   // a scripted proxy (see scripted-proxy.js)
// It lets a connection through once it has proved NTLMv2 knowledge of the password (any user),
// offering NTLM and then Basic (which it never takes); it answers http: requests itself with
// "proxied as DOMAIN\user", and tunnels CONNECTs.
const { startScriptedProxy } = require('./scripted-proxy');
const { makeChallenge, verifyAuthenticate } = require('./ntlm');

function startNtlmProxy(password) {
  const connections = new Map(); // connection → { serverChallenge } or { user }
  const refuse = (offer = ['NTLM', 'Basic realm="r"']) => ({
    status: 407,
    headers: { 'Proxy-Authenticate': offer },
  });
  return startScriptedProxy((request) => {
    const state = connections.get(request.connection) ?? {};
    if (state.user !== undefined) {
      if (request.method === 'CONNECT') return { tunnel: true };
      return { status: 200, body: `proxied as ${state.user}` };
    }
    const token = /^NTLM (\S+)$/.exec(request.headers['proxy-authorization'] ?? '')?.[1];
    if (token === undefined) return refuse();
    const message = Buffer.from(token, 'base64');
    if (message.readUInt32LE(8) === 1) {
      const challenge = makeChallenge(message);
      connections.set(request.connection, { serverChallenge: challenge.serverChallenge });
      return refuse(`NTLM ${challenge.message.toString('base64')}`);
    }
    const proof = verifyAuthenticate(message, { serverChallenge: state.serverChallenge, password });
    connections.delete(request.connection);
    if (!proof.valid) return refuse();
    connections.set(request.connection, { user: `${proof.domain}\\${proof.user}` });
    // The request that carried the last leg goes through as well.
    return request.method === 'CONNECT'
      ? { tunnel: true }
      : { status: 200, body: `proxied as ${proof.domain}\\${proof.user}` };
  });
}

module.exports = { startNtlmProxy };
