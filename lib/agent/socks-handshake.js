'use strict';

// The SOCKS handshakes that open a connection to the target through a SOCKS proxy: SOCKS5 with
// no authentication or a user name and password, the target's name sent to the proxy to resolve
// (as socks5h does); SOCKS4, in its 4a form when the target is a name. Each is one wait, under
// one deadline and the request's signal; on its end the socket carries the target's bytes.
const net = require('node:net');
const {
  codes: {
    ERR_PROXY_RESOLVER_SOCKS_REFUSED,
    ERR_PROXY_RESOLVER_SOCKS_AUTHENTICATION,
    ERR_PROXY_RESOLVER_SOCKS_ANSWER_UNREADABLE,
    ERR_PROXY_RESOLVER_SOCKS_UNSENDABLE,
  },
} = require('../errors');
const { ipv6Value, canonicalIPv6 } = require('../ip-ranges');
const { stage } = require('./stage');

const NO_AUTHENTICATION = 0x00;
const USERNAME_PASSWORD = 0x02;
const NO_ACCEPTABLE_METHOD = 0xff;
const CONNECT = 0x01;
const ADDRESS = { IPV4: 0x01, NAME: 0x03, IPV6: 0x04 };
// The bytes of the bound address a SOCKS5 reply carries, by its type; a name's first byte is its
// length.
const ADDRESS_BYTES = { [ADDRESS.IPV4]: 4, [ADDRESS.IPV6]: 16 };
const SOCKS4_GRANTED = 0x5a;

const SOCKS5_REPLIES = {
  1: 'general failure',
  2: 'connection not allowed by its rules',
  3: 'network unreachable',
  4: 'host unreachable',
  5: 'connection refused',
  6: 'TTL expired',
  7: 'command not supported',
  8: 'address type not supported',
};
const SOCKS4_REPLIES = {
  0x5b: 'request rejected or failed',
  0x5c: 'its identd could not be reached',
  0x5d: 'its identd did not confirm the user',
};

const port16 = (port) => Buffer.from([port >> 8, port & 0xff]);

// A field of at most 255 bytes, after its length.
function counted(text, what) {
  const bytes = Buffer.from(text, 'utf8');
  if (bytes.length > 255) throw new ERR_PROXY_RESOLVER_SOCKS_UNSENDABLE(`${what} over 255 bytes`);
  return Buffer.concat([Buffer.from([bytes.length]), bytes]);
}

// The sixteen bytes of an IPv6 literal, however it is spelled.
function ipv6Bytes(address) {
  const value = ipv6Value(canonicalIPv6(address));
  const bytes = Buffer.alloc(16);
  bytes.writeBigUInt64BE(value >> 64n, 0);
  bytes.writeBigUInt64BE(BigInt.asUintN(64, value), 8);
  return bytes;
}

function socks5Address(host) {
  switch (net.isIP(host)) {
    case 4:
      return Buffer.from([ADDRESS.IPV4, ...host.split('.').map(Number)]);
    case 6:
      return Buffer.concat([Buffer.from([ADDRESS.IPV6]), ipv6Bytes(host)]);
    default:
      return Buffer.concat([Buffer.from([ADDRESS.NAME]), counted(host, 'a target name')]);
  }
}

// One wait for the whole exchange: `converse(read, write)` reads exact byte counts; bytes past
// the last reply are the target's and are put back. It reads on 'readable', whose end leaves the
// socket as it was, so that the socket's next reader (an HTTP parser or TLS) starts it flowing.
function handshake(socket, what, ms, signal, converse) {
  return stage(socket, what, ms, signal, (done, fail) => {
    let buffered = Buffer.alloc(0);
    let wanted = null;
    const serve = () => {
      if (wanted === null || buffered.length < wanted.count) return;
      const { count, resolve } = wanted;
      wanted = null;
      const bytes = buffered.subarray(0, count);
      buffered = buffered.subarray(count);
      resolve(bytes);
    };
    const onReadable = () => {
      for (let chunk = socket.read(); chunk !== null; chunk = socket.read()) {
        buffered = Buffer.concat([buffered, chunk]);
      }
      serve();
    };
    const read = (count) =>
      new Promise((resolve) => {
        wanted = { count, resolve };
        serve();
      });
    socket.on('readable', onReadable);
    converse(read, (bytes) => socket.write(bytes)).then(
      () => {
        socket.removeListener('readable', onReadable);
        if (buffered.length > 0) socket.unshift(buffered);
        done(socket);
      },
      (error) => {
        socket.removeListener('readable', onReadable);
        fail(error);
      },
    );
  });
}

// `credentials`: { username, password } or undefined; with them the proxy may pick either method.
function socks5Connect(socket, target, credentials, ms, signal) {
  return handshake(socket, 'the SOCKS5 handshake', ms, signal, async (read, write) => {
    const request = Buffer.concat([
      Buffer.from([5, CONNECT, 0]),
      socks5Address(target.host),
      port16(target.port),
    ]);
    const login =
      credentials &&
      Buffer.concat([
        Buffer.from([1]),
        counted(credentials.username, 'a user name'),
        counted(credentials.password ?? '', 'a password'),
      ]);
    const methods = login ? [NO_AUTHENTICATION, USERNAME_PASSWORD] : [NO_AUTHENTICATION];
    write(Buffer.from([5, methods.length, ...methods]));
    const [version, method] = await read(2);
    if (version !== 5) throw new ERR_PROXY_RESOLVER_SOCKS_ANSWER_UNREADABLE('SOCKS5');
    if (method === NO_ACCEPTABLE_METHOD || !methods.includes(method)) {
      throw new ERR_PROXY_RESOLVER_SOCKS_AUTHENTICATION(
        login
          ? 'accepted neither no authentication nor a user name and password'
          : 'asked for authentication, and credentials(proxy) gave none',
      );
    }
    if (method === USERNAME_PASSWORD) {
      write(login);
      const [, status] = await read(2);
      if (status !== 0)
        throw new ERR_PROXY_RESOLVER_SOCKS_AUTHENTICATION('refused the user name and password');
    }
    write(request);
    const [replyVersion, reply, , type] = await read(4);
    if (replyVersion !== 5) throw new ERR_PROXY_RESOLVER_SOCKS_ANSWER_UNREADABLE('SOCKS5');
    if (reply !== 0) {
      throw Object.assign(
        new ERR_PROXY_RESOLVER_SOCKS_REFUSED(reply, SOCKS5_REPLIES[reply] ?? 'an unknown reply'),
        { reply },
      );
    }
    const addressBytes = ADDRESS_BYTES[type] ?? (type === ADDRESS.NAME ? (await read(1))[0] : -1);
    if (addressBytes < 0) throw new ERR_PROXY_RESOLVER_SOCKS_ANSWER_UNREADABLE('SOCKS5');
    await read(addressBytes + 2);
  });
}

// The user ID sent is the credentials' user name, or none. A name goes to the proxy (4a); an
// IPv6 target cannot go at all: version 4 has no way to write one.
function socks4Connect(socket, target, credentials, ms, signal) {
  const userId = credentials?.username ?? '';
  return handshake(socket, 'the SOCKS4 handshake', ms, signal, async (read, write) => {
    const family = net.isIP(target.host);
    if (family === 6) throw new ERR_PROXY_RESOLVER_SOCKS_UNSENDABLE('an IPv6 address');
    // The user ID ends at its first NUL.
    if (userId.includes('\0')) throw new ERR_PROXY_RESOLVER_SOCKS_UNSENDABLE('a user ID with NUL');
    // 4a: the address 0.0.0.x, x not 0, says the name follows the user ID.
    const address = family === 4 ? target.host.split('.').map(Number) : [0, 0, 0, 1];
    const user = Buffer.from(`${userId}\0`, 'utf8');
    const name = family === 4 ? Buffer.alloc(0) : Buffer.from(`${target.host}\0`, 'utf8');
    write(
      Buffer.concat([
        Buffer.from([4, CONNECT]),
        port16(target.port),
        Buffer.from(address),
        user,
        name,
      ]),
    );
    const [version, reply] = await read(8);
    if (version !== 0) throw new ERR_PROXY_RESOLVER_SOCKS_ANSWER_UNREADABLE('SOCKS4');
    if (reply !== SOCKS4_GRANTED) {
      throw Object.assign(
        new ERR_PROXY_RESOLVER_SOCKS_REFUSED(reply, SOCKS4_REPLIES[reply] ?? 'an unknown reply'),
        { reply },
      );
    }
  });
}

module.exports = { socks5Connect, socks4Connect };
