'use strict';
// SOCKS servers on 127.0.0.1, each on a free port:
//   await startMicrosocks()                                  // SOCKS5, no authentication
//   await startMicrosocks({ username: 'u', password: 'p' })  // SOCKS5, RFC 1929 only
//   await startDante()              // SOCKS4 (addresses only: it takes no 4a names) and SOCKS5
//   await startRecordingSocks()     // this file's own SOCKS4, 4a and SOCKS5 server, which
//                                   // records what each client asked for;
//   await startRecordingSocks({ refuse: true })  // refuses every request (SOCKS5 reply 2,
//                                                // SOCKS4 91) after recording it
//     server.asked  // [{ version, host, port, userId? }]: host as the client sent it (a name
//                   // for socks5h and 4a, the address otherwise)
//   server.port, server.url (socks5://127.0.0.1:<port>), await server.close()
// missingSocksServers() names the Debian programs that are not installed.
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');

const MICROSOCKS = '/usr/bin/microsocks';
const DANTED = '/usr/sbin/danted';

function missingSocksServers() {
  return [MICROSOCKS, DANTED].filter((program) => !fs.existsSync(program));
}

function freeTcpPort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// The server, once a connection to its port is accepted (neither server logs a probe as a
// request it carried).
async function spawnListening(program, args, port, cleanUp = () => {}) {
  const output = [];
  const child = spawn(program, args, { stdio: ['ignore', 'pipe', 'pipe'] });
  child.stdout.on('data', (chunk) => output.push(chunk));
  child.stderr.on('data', (chunk) => output.push(chunk));
  const exited = new Promise((resolve) => child.once('exit', resolve));
  const close = async () => {
    if (child.exitCode === null && child.signalCode === null) {
      child.kill('SIGTERM');
      await exited;
    }
    cleanUp();
  };
  const started = Date.now();
  for (;;) {
    const accepted = await new Promise((resolve) => {
      const probe = net.connect(port, '127.0.0.1', () => {
        probe.destroy();
        resolve(true);
      });
      probe.on('error', () => resolve(false));
    });
    if (accepted) break;
    if (child.exitCode !== null || Date.now() - started > 10_000) {
      await close();
      throw new Error(`${program} did not listen on ${port}: ${Buffer.concat(output)}`);
    }
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  return { port, url: `socks5://127.0.0.1:${port}`, close };
}

async function startMicrosocks({ username, password } = {}) {
  const port = await freeTcpPort();
  const login = username === undefined ? [] : ['-u', username, '-P', password];
  return spawnListening(MICROSOCKS, ['-i', '127.0.0.1', '-p', String(port), ...login], port);
}

// Dante drops root's privileges for its work; anyone else's runs as itself.
function danteConfiguration(dir, port) {
  const users = process.getuid() === 0 ? 'user.privileged: root\nuser.unprivileged: nobody\n' : '';
  return `logoutput: ${dir}/danted.log
internal: 127.0.0.1 port = ${port}
external: 127.0.0.1
socksmethod: none
clientmethod: none
${users}client pass {
  from: 127.0.0.0/8 to: 0.0.0.0/0
}
socks pass {
  from: 127.0.0.0/8 to: 0.0.0.0/0
  protocol: tcp
  command: connect
}
`;
}

async function startDante() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'proxy-resolver-dante-'));
  const port = await freeTcpPort();
  const config = path.join(dir, 'danted.conf');
  fs.writeFileSync(config, danteConfiguration(dir, port));
  // In the foreground (no -D), one process, its pid file in its own folder.
  const args = ['-f', config, '-p', path.join(dir, 'danted.pid'), '-N', '1'];
  return spawnListening(DANTED, args, port, () => fs.rmSync(dir, { recursive: true, force: true }));
}

// Reads exactly `count` bytes from the socket, or null when it ends first.
function reader(socket) {
  let buffered = Buffer.alloc(0);
  let waiting = null;
  const serve = () => {
    if (waiting === null) return;
    if (buffered.length >= waiting.count) {
      const { count, resolve } = waiting;
      waiting = null;
      const bytes = buffered.subarray(0, count);
      buffered = buffered.subarray(count);
      resolve(bytes);
    } else if (socket.readableEnded || socket.destroyed) {
      waiting.resolve(null);
      waiting = null;
    }
  };
  socket.on('data', (chunk) => {
    buffered = Buffer.concat([buffered, chunk]);
    serve();
  });
  socket.on('close', serve);
  socket.on('end', serve);
  const read = (count) =>
    new Promise((resolve) => {
      waiting = { count, resolve };
      serve();
    });
  const readUntilNul = async () => {
    const bytes = [];
    for (;;) {
      const byte = await read(1);
      if (byte === null || byte[0] === 0) return Buffer.from(bytes).toString('utf8');
      bytes.push(byte[0]);
    }
  };
  return { read, readUntilNul, rest: () => buffered };
}

const ipv6Text = (bytes) =>
  new URL(`http://[${bytes.toString('hex').match(/..../g).join(':')}]/`).hostname.slice(1, -1);

async function socks5Target({ read }) {
  const [methodCount] = await read(1);
  await read(methodCount);
  return { reply: Buffer.from([5, 0]), read: () => readSocks5Request(read) };
}

async function readSocks5Request(read) {
  const [, , , type] = await read(4);
  let host;
  if (type === 1) host = [...(await read(4))].join('.');
  else if (type === 4) host = ipv6Text(await read(16));
  else host = (await read((await read(1))[0])).toString('utf8');
  const port = (await read(2)).readUInt16BE(0);
  return { version: 5, host, port };
}

async function socks4Target({ read, readUntilNul }) {
  const head = await read(7);
  const port = head.readUInt16BE(1);
  const address = [...head.subarray(3, 7)];
  const userId = await readUntilNul();
  const named = address[0] === 0 && address[1] === 0 && address[2] === 0 && address[3] !== 0;
  const host = named ? await readUntilNul() : address.join('.');
  return { version: named ? '4a' : 4, host, port, userId };
}

const refusal = ({ version }) =>
  version === 5
    ? Buffer.from([5, 2, 0, 1, 0, 0, 0, 0, 0, 0])
    : Buffer.from([0, 91, 0, 0, 0, 0, 0, 0]);

async function serveRecording(client, asked, refuse) {
  client.on('error', () => {});
  const bytes = reader(client);
  const first = await bytes.read(1);
  if (first === null) return client.destroy();
  let request;
  if (first[0] === 5) {
    const greeting = await socks5Target(bytes);
    client.write(greeting.reply);
    request = await greeting.read();
  } else request = await socks4Target(bytes);
  asked.push(request);
  if (refuse) return client.end(refusal(request));
  const upstream = net.connect(
    request.port,
    request.host === 'localhost' ? '127.0.0.1' : request.host,
  );
  upstream.on('error', () => client.destroy());
  upstream.once('connect', () => {
    const bound = Buffer.from([127, 0, 0, 1, 0, 0]);
    client.write(
      request.version === 5
        ? Buffer.concat([Buffer.from([5, 0, 0, 1]), bound])
        : Buffer.concat([Buffer.from([0, 0x5a]), bound.subarray(4), bound.subarray(0, 4)]),
    );
    const rest = bytes.rest();
    if (rest.length > 0) upstream.write(rest);
    client.removeAllListeners('data');
    client.pipe(upstream).pipe(client);
  });
}

async function startRecordingSocks({ refuse = false } = {}) {
  const asked = [];
  const sockets = new Set();
  const server = net.createServer((client) => {
    sockets.add(client);
    client.once('close', () => sockets.delete(client));
    serveRecording(client, asked, refuse).catch(() => client.destroy());
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  return {
    port,
    url: `socks5://127.0.0.1:${port}`,
    asked,
    close: () => {
      for (const socket of sockets) socket.destroy();
      return new Promise((resolve) => server.close(resolve));
    },
  };
}

module.exports = { startMicrosocks, startDante, startRecordingSocks, missingSocksServers };
