'use strict';
// squid on 127.0.0.1 demanding Kerberos Negotiate authentication from a realm of
// kerberos-realm.js, with its own port, configuration, logs and pid file in a folder of its own.
//
//   const proxy = await startSquid(realm);   // null when squid is not installed
//   proxy.url          // http://localhost:<port>: clients ask for a ticket to HTTP/localhost
//   await startSquid(realm, { tls: { key, cert } })   // an https: proxy, https://localhost:<port>
//   await startSquid(null)                        // no authentication asked
//   await startSquid(null, { basic: { alice: 'pw' } })  // Basic, checked by the NCSA helper
//   await startSquid(null, { bump: { cert, key, originCa } })  // TLS-intercepting: each tunnel's
//                      // TLS is answered with a certificate mimicking the target's, issued by
//                      // that CA; squid trusts the targets whose roots are originCa (PEM)
//   proxy.accessLog()  // the access log's lines so far, the authenticated user in each
//   await proxy.loggedAfter(n, (line) => ...)  // the lines after the first n, once one matches
//   await proxy.close()
//
//   const origins = await startOrigins();   // the servers behind it, on 127.0.0.1
//   origins.httpUrl, origins.httpsUrl       // each answers 200 with a body naming itself
//   origins.ca                              // the HTTPS server's self-signed certificate (PEM)
//   await origins.close()
//
//   certificateFor(['DNS:proxy.test'])      // a self-signed { key, cert } for those names only
//
// The service host is "localhost": it resolves without DNS or /etc/hosts entries of our own, and
// with canonicalisation off a client turns http://localhost:<port> into HTTP/localhost as written.

const { spawn, spawnSync } = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const https = require('node:https');
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');

const SQUID = '/usr/sbin/squid';
const NEGOTIATE_HELPER = '/usr/lib/squid/negotiate_kerberos_auth';
const BASIC_HELPER = '/usr/lib/squid/basic_ncsa_auth';
const CERTIFICATE_HELPER = '/usr/lib/squid/security_file_certgen';
const SERVICE_HOST = 'localhost';
// Debian's squid drops root privileges to this user, which must then reach every file below.
const EFFECTIVE_USER = 'proxy';

// The programs a squid of that kind needs (Negotiate by default) that are not installed.
function missingSquid({ negotiate = true, basic = false, bump = false } = {}) {
  const programs = [
    SQUID,
    negotiate && NEGOTIATE_HELPER,
    basic && BASIC_HELPER,
    bump && CERTIFICATE_HELPER,
  ];
  return programs.filter((program) => program && !fs.existsSync(program));
}

function squidVersion() {
  const run = spawnSync(SQUID, ['-v'], { encoding: 'utf8' });
  return /Version (\S+)/.exec(run.stdout)?.[1] ?? 'unknown';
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

// Root's squid runs as EFFECTIVE_USER, which must own its folder; anyone else's squid stays itself.
function effectiveOwner() {
  if (process.getuid() !== 0) return null;
  const id = (flag) => Number(spawnSync('id', [flag, EFFECTIVE_USER], { encoding: 'utf8' }).stdout);
  return { uid: id('-u'), gid: id('-g') };
}

// Who may use the proxy: the realm's users through Negotiate, the htpasswd file's through Basic,
// or anyone.
function accessRules({ dir, keytab, principal, basic }) {
  if (basic) {
    return `auth_param basic program ${BASIC_HELPER} ${dir}/htpasswd
auth_param basic children 2 startup=1 idle=1
auth_param basic realm proxy-resolver tests
acl authenticated proxy_auth REQUIRED
http_access allow authenticated
http_access deny all
`;
  }
  if (keytab === undefined) return 'http_access allow all\n';
  return `auth_param negotiate program ${NEGOTIATE_HELPER} -k ${keytab} -s ${principal} -c ${dir}
auth_param negotiate children 2 startup=1 idle=1
auth_param negotiate keep_alive on
acl authenticated proxy_auth REQUIRED
http_access allow authenticated
http_access deny all
`;
}

// An htpasswd file of { user: password }, each in Apache's MD5 form, which the helper reads.
function writeHtpasswd(file, users) {
  const lines = Object.entries(users).map(([user, password]) => {
    const run = spawnSync('openssl', ['passwd', '-apr1', '-stdin'], {
      input: password,
      encoding: 'utf8',
    });
    if (run.status !== 0) throw new Error(`openssl passwd failed: ${run.stderr}`);
    return `${user}:${run.stdout.trim()}\n`;
  });
  fs.writeFileSync(file, lines.join(''));
}

// Squid looks at the client's hello, then at the target's certificate, then answers in its
// place with a certificate of the same names.
function bumping(dir) {
  return `sslcrtd_program ${CERTIFICATE_HELPER} -s ${dir}/certificates -M 4MB
sslcrtd_children 2 startup=1 idle=1
tls_outgoing_options cafile=${dir}/origin-ca.pem
acl step1 at_step SslBump1
acl step2 at_step SslBump2
ssl_bump peek step1
ssl_bump stare step2
ssl_bump bump all
`;
}

function configuration({ dir, port, keytab, principal, tls, basic, bump }) {
  const bumpPort =
    ' ssl-bump generate-host-certificates=on dynamic_cert_mem_cache_size=4MB ' +
    `tls-cert=${dir}/bump-ca.pem tls-key=${dir}/bump-ca-key.pem`;
  const listening = tls
    ? `https_port 127.0.0.1:${port} tls-cert=${dir}/proxy-cert.pem tls-key=${dir}/proxy-key.pem`
    : `http_port 127.0.0.1:${port}${
        bump
          ? `${bumpPort}
${bumping(dir)}`
          : ''
      }`;
  return `${listening}
visible_hostname ${SERVICE_HOST}
cache_effective_user ${EFFECTIVE_USER}
pid_filename ${dir}/squid.pid
cache_log ${dir}/cache.log
access_log stdio:${dir}/access.log squid
coredump_dir ${dir}
netdb_filename none
dns_nameservers 127.0.0.1
pinger_enable off
cache deny all
shutdown_lifetime 0 seconds
${accessRules({ dir, keytab, principal, basic })}`;
}

async function startSquid(realm, { tls, basic, bump } = {}) {
  if (missingSquid({ negotiate: realm !== null, basic: basic !== undefined }).length) return null;
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'proxy-resolver-squid-'));
  const port = await freeTcpPort();
  // Copies, since the realm's own folder is private to this process's user.
  let keytab;
  let krb5Config;
  if (realm !== null) {
    keytab = path.join(dir, 'service.keytab');
    krb5Config = path.join(dir, 'krb5.conf');
    fs.copyFileSync(realm.serviceKeytab(SERVICE_HOST), keytab);
    fs.copyFileSync(realm.env.KRB5_CONFIG, krb5Config);
  }
  if (basic) writeHtpasswd(path.join(dir, 'htpasswd'), basic);
  if (tls) {
    fs.writeFileSync(path.join(dir, 'proxy-cert.pem'), tls.cert);
    fs.writeFileSync(path.join(dir, 'proxy-key.pem'), tls.key, { mode: 0o600 });
  }
  if (bump) {
    fs.writeFileSync(path.join(dir, 'bump-ca.pem'), bump.cert);
    fs.writeFileSync(path.join(dir, 'bump-ca-key.pem'), bump.key, { mode: 0o600 });
    fs.writeFileSync(path.join(dir, 'origin-ca.pem'), bump.originCa);
    const made = spawnSync(CERTIFICATE_HELPER, ['-c', '-s', `${dir}/certificates`, '-M', '4MB']);
    if (made.status !== 0) throw new Error(`security_file_certgen -c failed: ${made.stderr}`);
  }
  const configFile = path.join(dir, 'squid.conf');
  fs.writeFileSync(
    configFile,
    configuration({
      dir,
      port,
      keytab,
      principal: realm && `HTTP/${SERVICE_HOST}@${realm.realm}`,
      tls,
      basic,
      bump,
    }),
  );
  const owner = effectiveOwner();
  if (owner) {
    for (const name of ['', ...fs.readdirSync(dir, { recursive: true })])
      fs.chownSync(path.join(dir, name), owner.uid, owner.gid);
  }

  const env = { ...process.env };
  if (realm !== null)
    Object.assign(env, { KRB5_CONFIG: krb5Config, KRB5_KTNAME: `FILE:${keytab}` });
  delete env.KRB5CCNAME;
  // squid is a peer, not code under test: the sanitizers' runtime a test run preloads stays out.
  for (const name of ['LD_PRELOAD', 'ASAN_OPTIONS', 'UBSAN_OPTIONS']) delete env[name];
  const output = [];
  const squid = spawn(SQUID, ['-N', '-f', configFile], { env, stdio: ['ignore', 'pipe', 'pipe'] });
  squid.stdout.on('data', (chunk) => output.push(chunk));
  squid.stderr.on('data', (chunk) => output.push(chunk));
  const exited = new Promise((resolve) => squid.once('exit', resolve));
  const log = (name) => {
    const file = path.join(dir, name);
    return fs.existsSync(file) ? fs.readFileSync(file, 'utf8') : '';
  };
  const close = async () => {
    if (squid.exitCode === null && squid.signalCode === null) {
      squid.kill('SIGTERM');
      await exited;
    }
    fs.rmSync(dir, { recursive: true, force: true });
  };

  const accessLog = () => log('access.log').split('\n').filter(Boolean);
  // The access log's lines after its first `count`, once one of them passes `wanted`, or as they
  // are after 5 s: squid writes a request's line when it has ended, and a CONNECT's only once its
  // tunnel has closed, a moment after the client has seen its answer.
  const loggedAfter = async (count, wanted) => {
    const started = Date.now();
    let lines = accessLog().slice(count);
    while (!lines.some(wanted) && Date.now() - started < 5000) {
      await new Promise((resolve) => setTimeout(resolve, 50));
      lines = accessLog().slice(count);
    }
    return lines;
  };

  // Ready once it says so: a probe connection would leave a line of its own in the access log.
  const kind = tls ? 'HTTPS' : bump ? 'SSL bumped HTTP' : 'HTTP';
  const accepting = `Accepting ${kind} Socket connections`;
  const listening = () =>
    log('cache.log')
      .split('\n')
      .some((line) => line.includes(accepting) && line.includes(`local=127.0.0.1:${port} `));
  const started = Date.now();
  while (!listening()) {
    if (squid.exitCode !== null || Date.now() - started > 20000) {
      const why = `${Buffer.concat(output)}${log('cache.log')}`;
      await close();
      throw new Error(`squid did not start listening on 127.0.0.1:${port}:\n${why}`);
    }
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  return {
    url: `${tls ? 'https' : 'http'}://${SERVICE_HOST}:${port}`,
    port,
    serviceHost: SERVICE_HOST,
    servicePrincipal: realm && `HTTP/${SERVICE_HOST}@${realm.realm}`,
    version: squidVersion(),
    accessLog,
    loggedAfter,
    cacheLog: () => log('cache.log'),
    close,
  };
}

// A certificate made here, valid for a day, for the subject alternative names given (by default
// 127.0.0.1 and localhost); clients trust it by itself.
function selfSignedCertificate(dir, altNames = ['IP:127.0.0.1', 'DNS:localhost']) {
  const key = path.join(dir, 'key.pem');
  const cert = path.join(dir, 'cert.pem');
  const commonName = altNames.find((name) => name.startsWith('DNS:'))?.slice(4) ?? 'localhost';
  const run = spawnSync(
    'openssl',
    [
      'req',
      '-x509',
      '-newkey',
      'rsa:2048',
      '-nodes',
      '-days',
      '1',
      '-subj',
      `/CN=${commonName}`,
      '-addext',
      `subjectAltName=${altNames.join(',')}`,
      '-keyout',
      key,
      '-out',
      cert,
    ],
    { encoding: 'utf8' },
  );
  if (run.status !== 0) throw new Error(`openssl req failed: ${run.stderr}`);
  return { key: fs.readFileSync(key, 'utf8'), cert: fs.readFileSync(cert, 'utf8'), certFile: cert };
}

// { key, cert } in PEM for the subject alternative names given, such as ['DNS:localhost'].
function certificateFor(altNames) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'proxy-resolver-certificate-'));
  try {
    const { key, cert } = selfSignedCertificate(dir, altNames);
    return { key, cert };
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

function listen(server) {
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => resolve(server.address().port));
  });
}

async function startOrigins() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'proxy-resolver-origins-'));
  const { key, cert, certFile } = selfSignedCertificate(dir);
  const answer = (name) => (request, response) => {
    response.setHeader('Content-Type', 'text/plain');
    response.end(`${name} origin: ${request.method} ${request.url}`);
  };
  const plain = http.createServer(answer('plain'));
  const secure = https.createServer({ key, cert }, answer('secure'));
  const [httpPort, httpsPort] = [await listen(plain), await listen(secure)];
  return {
    httpUrl: `http://127.0.0.1:${httpPort}/plain`,
    httpsUrl: `https://127.0.0.1:${httpsPort}/secure`,
    ca: cert,
    caFile: certFile,
    close: async () => {
      for (const server of [plain, secure]) {
        server.closeAllConnections();
        await new Promise((resolve) => server.close(resolve));
      }
      fs.rmSync(dir, { recursive: true, force: true });
    },
  };
}

module.exports = { startSquid, startOrigins, missingSquid, squidVersion, certificateFor };
