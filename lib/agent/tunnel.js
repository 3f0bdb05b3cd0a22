'use strict';

// CONNECT through a proxy: the request for a tunnel to the target, and the proxy's answer read
// up to the end of its head. Only a 2xx opens the tunnel; any other answer is the proxy's, which
// cannot stand for the target's, so it becomes an error that carries its status and headers.
const {
  codes: { ERR_PROXY_RESOLVER_TUNNEL_REFUSED, ERR_PROXY_RESOLVER_ANSWER_UNREADABLE },
} = require('../errors');
const { stage } = require('./stage');

// A proxy's answer head is short; one that runs on is no answer.
const MOST_HEAD_BYTES = 64 * 1024;

function parseHead(text) {
  const [statusLine, ...lines] = text.split('\r\n');
  const match = /^HTTP\/1\.[01] (\d{3})(?: (.*))?$/.exec(statusLine);
  if (match === null) return null;
  const headers = {};
  for (const line of lines) {
    const colon = line.indexOf(':');
    if (colon <= 0) continue;
    const name = line.slice(0, colon).trim().toLowerCase();
    const value = line.slice(colon + 1).trim();
    headers[name] = name in headers ? `${headers[name]}, ${value}` : value;
  }
  return { statusCode: Number(match[1]), statusMessage: match[2] ?? '', headers };
}

// Answers the socket, its tunnel open. `authority` is host:port as the request line writes it.
function openTunnel(socket, authority, extraHeaders, ms, signal) {
  const head =
    `CONNECT ${authority} HTTP/1.1\r\nHost: ${authority}\r\n` +
    Object.entries(extraHeaders)
      .map(([name, value]) => `${name}: ${value}\r\n`)
      .join('') +
    '\r\n';
  return stage(socket, 'the answer to CONNECT', ms, signal, (done, fail) => {
    let received = Buffer.alloc(0);
    const onData = (chunk) => {
      received = Buffer.concat([received, chunk]);
      const end = received.indexOf('\r\n\r\n');
      if (end === -1) {
        if (received.length > MOST_HEAD_BYTES) finish(new ERR_PROXY_RESOLVER_ANSWER_UNREADABLE());
        return;
      }
      const answer = parseHead(received.subarray(0, end).toString('latin1'));
      if (answer === null) return finish(new ERR_PROXY_RESOLVER_ANSWER_UNREADABLE());
      if (answer.statusCode < 200 || answer.statusCode > 299) {
        const { statusCode, headers } = answer;
        return finish(
          Object.assign(new ERR_PROXY_RESOLVER_TUNNEL_REFUSED(answer), { statusCode, headers }),
        );
      }
      finish(null, received.subarray(end + 4));
    };
    const finish = (error, rest) => {
      socket.removeListener('data', onData);
      if (error !== null) return fail(error);
      socket.pause();
      if (rest.length > 0) socket.unshift(rest);
      done(socket);
    };
    socket.on('data', onData);
    socket.write(head);
  });
}

module.exports = { openTunnel };
