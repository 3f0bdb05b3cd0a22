'use strict';

// CONNECT through a proxy: the request for a tunnel to the target, and the proxy's answer read
// up to the end of its head. Only a 2xx opens the tunnel. A 407 that the authentication can
// answer gets its next leg on the same connection, its body read past first; any other answer,
// a last 407 among them, is the proxy's, which cannot stand for the target's, so it becomes an
// error that carries its status and headers.
const {
  codes: { ERR_PROXY_RESOLVER_TUNNEL_REFUSED, ERR_PROXY_RESOLVER_ANSWER_UNREADABLE },
} = require('../errors');
const { stage } = require('./stage');
const { readHead, bodyLength, keepsConnection, ReceivedBytes } = require('./proxy-answer');

const unreadable = () => new ERR_PROXY_RESOLVER_ANSWER_UNREADABLE();

// The answer to one CONNECT: { answer, rest }, `rest` the bytes after its head (a 2xx) or after
// its body (a 407 that leaves the connection open for another leg; `answer.reusable` says so).
function readAnswer(socket, head, ms, signal) {
  return stage(socket, 'the answer to CONNECT', ms, signal, (done, fail) => {
    const arrived = new ReceivedBytes();
    let read = null;
    const onData = (chunk) => {
      const received = arrived.add(chunk);
      try {
        read ??= readHead(received, unreadable);
      } catch (error) {
        return finish(error);
      }
      if (read === null) return;
      const { answer, headLength } = read;
      const after = received.subarray(headLength);
      if (answer.statusCode !== 407) return finish(null, { answer, rest: after });
      const length = bodyLength(answer, after);
      if (length === -1) return;
      answer.reusable = length !== null && keepsConnection(answer);
      finish(null, { answer, rest: after.subarray(length ?? 0) });
    };
    const finish = (error, result) => {
      socket.removeListener('data', onData);
      if (error !== null) return fail(error);
      socket.pause();
      done(result);
    };
    socket.on('data', onData);
    socket.resume();
    socket.write(head);
  });
}

const connectHead = (authority, authorization) =>
  `CONNECT ${authority} HTTP/1.1\r\nHost: ${authority}\r\n` +
  (authorization === undefined ? '' : `Proxy-Authorization: ${authorization}\r\n`) +
  '\r\n';

// Answers the socket, its tunnel open. `authority` is host:port as the request line writes it;
// `authorization` the first CONNECT's Proxy-Authorization, if any; `conversation` answers a 407
// with the next leg's (or nothing, when it has none).
async function openTunnel(socket, authority, { authorization, conversation }, ms, signal) {
  let leg = authorization;
  for (;;) {
    const { answer, rest } = await readAnswer(socket, connectHead(authority, leg), ms, signal);
    const { statusCode, headers } = answer;
    if (statusCode >= 200 && statusCode <= 299) {
      if (leg !== undefined) conversation?.accepted();
      if (rest.length > 0) socket.unshift(rest);
      return socket;
    }
    if (statusCode === 407 && answer.reusable && rest.length === 0 && conversation) {
      try {
        leg = await conversation.next(headers, ms, signal);
      } catch (error) {
        socket.destroy();
        throw error;
      }
      if (leg !== undefined) continue;
    }
    socket.destroy();
    throw Object.assign(new ERR_PROXY_RESOLVER_TUNNEL_REFUSED(answer), { statusCode, headers });
  }
}

module.exports = { openTunnel };
