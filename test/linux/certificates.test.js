'use strict';

// The Linux library reads OpenSSL's trust store: a fixture store named by SSL_CERT_FILE and
// SSL_CERT_DIR, made here with openssl, in a child process with its own environment.
const test = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync, spawnSync } = require('child_process');
const { X509Certificate } = require('crypto');
const fs = require('fs');
const os = require('os');
const path = require('path');

const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'trust-store-'));
test.after(() => fs.rmSync(dir, { recursive: true, force: true }));

const file = (name) => path.join(dir, name);

function openssl(...args) {
  return execFileSync('openssl', args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
}

// A certificate of its own key; self-signed unless an issuer is given.
function makeCertificate(name, issuer) {
  const args = [
    'req',
    '-x509',
    '-newkey',
    'ec',
    '-pkeyopt',
    'ec_paramgen_curve:prime256v1',
    '-nodes',
    '-days',
    '30',
    '-subj',
    `/CN=${name}`,
    '-keyout',
    file(`${name}.key`),
    '-out',
    file(`${name}.pem`),
  ];
  if (issuer) args.push('-CA', file(`${issuer}.pem`), '-CAkey', file(`${issuer}.key`));
  else args.push('-addext', 'basicConstraints=critical,CA:TRUE');
  openssl(...args);
  return fs.readFileSync(file(`${name}.pem`), 'utf8');
}

const rootA = makeCertificate('Fixture Root A');
const rootB = makeCertificate('Fixture Root B');
makeCertificate('Stranger Root');
const leafOfA = makeCertificate('Leaf of A', 'Fixture Root A');
const leafOfStranger = makeCertificate('Leaf of Stranger', 'Stranger Root');

// The bundle: A, a leaf that chains to no trusted root, a leaf of A.
fs.writeFileSync(file('bundle.crt'), rootA + leafOfStranger + leafOfA);
// The directory, as Debian keeps it: hash links for A (again) and B, a named copy of B, and a
// certificate under a name OpenSSL's lookup never reads.
const certs = file('certs');
fs.mkdirSync(certs);
const hashOf = (name) => openssl('x509', '-hash', '-noout', '-in', file(`${name}.pem`)).trim();
fs.symlinkSync(file('Fixture Root A.pem'), path.join(certs, `${hashOf('Fixture Root A')}.0`));
fs.copyFileSync(file('Fixture Root B.pem'), path.join(certs, `${hashOf('Fixture Root B')}.0`));
fs.copyFileSync(file('Fixture Root B.pem'), path.join(certs, 'Fixture_Root_B.pem'));
fs.copyFileSync(file('Stranger Root.pem'), path.join(certs, 'stranger.pem'));

const library = process.env.PROXY_RESOLVER_ADDON
  ? path.resolve(process.env.PROXY_RESOLVER_ADDON)
  : path.join(__dirname, '..', '..');

function systemRootCA(env, ...args) {
  const script =
    `process.stdout.write(JSON.stringify(require(${JSON.stringify(library)})` +
    `.SystemRootCA(...${JSON.stringify(args)})))`;
  // The time limit only turns a hang into a failure.
  const child = spawnSync(process.execPath, ['-e', script], {
    env: { PATH: process.env.PATH, ...env },
    encoding: 'utf8',
    timeout: 30000,
  });
  assert.equal(child.error, undefined, 'SystemRootCA did not return');
  assert.equal(child.status, 0, child.stderr);
  return { texts: JSON.parse(child.stdout), stderr: child.stderr };
}

const fixture = { SSL_CERT_FILE: file('bundle.crt'), SSL_CERT_DIR: certs };
const subjects = (texts) => texts.map((text) => new X509Certificate(text).subject);

test('trusted certificates come back once each, bundle first, then the directory by name', () => {
  const { texts, stderr } = systemRootCA(fixture);
  assert.deepEqual(subjects(texts), ['CN=Fixture Root A', 'CN=Leaf of A', 'CN=Fixture Root B']);
  assert.equal(stderr, '');
});

test('each text is the PEM that openssl writes, with CR LF line ends', () => {
  const { texts } = systemRootCA(fixture, ['ROOT']);
  assert.deepEqual(
    texts,
    [rootA, leafOfA, rootB].map((pem) => pem.replace(/\n/g, '\r\n')),
  );
});

test('store names: ROOT holds the trust store, other names and other cases hold nothing', () => {
  assert.equal(systemRootCA(fixture, ['ROOT', 'ROOT']).texts.length, 3);
  for (const names of [['root'], ['CA'], ['CurrentUser'], ['MY']]) {
    assert.deepEqual(systemRootCA(fixture, names).texts, [], names.join());
  }
});

test('the environment chooses the store: a file alone, and nothing at all', () => {
  const fileOnly = systemRootCA({ SSL_CERT_FILE: file('bundle.crt'), SSL_CERT_DIR: file('none') });
  assert.deepEqual(subjects(fileOnly.texts), ['CN=Fixture Root A', 'CN=Leaf of A']);
  const nothing = systemRootCA({ SSL_CERT_FILE: file('none.crt'), SSL_CERT_DIR: file('none') });
  assert.deepEqual(nothing.texts, []);
});

test('a directory list is read in its order', () => {
  const second = file('more-certs');
  fs.mkdirSync(second);
  fs.copyFileSync(file('Stranger Root.pem'), path.join(second, `${hashOf('Stranger Root')}.0`));
  const { texts } = systemRootCA({
    SSL_CERT_FILE: file('none.crt'),
    SSL_CERT_DIR: `${second}:${certs}`,
  });
  assert.deepEqual(subjects(texts), ['CN=Stranger Root', 'CN=Fixture Root A', 'CN=Fixture Root B']);
});

test('trusted-certificate blocks: trust settings count, the text is the plain certificate', () => {
  const trusted = file('trusted.pem');
  const rejected = file('rejected.pem');
  openssl(
    'x509',
    '-in',
    file('Fixture Root B.pem'),
    '-trustout',
    '-addtrust',
    'anyExtendedKeyUsage',
    '-out',
    trusted,
  );
  openssl(
    'x509',
    '-in',
    file('Stranger Root.pem'),
    '-trustout',
    '-addreject',
    'anyExtendedKeyUsage',
    '-out',
    rejected,
  );
  fs.writeFileSync(
    file('trust-settings.crt'),
    fs.readFileSync(trusted, 'utf8') + fs.readFileSync(rejected, 'utf8'),
  );
  const { texts } = systemRootCA({
    SSL_CERT_FILE: file('trust-settings.crt'),
    SSL_CERT_DIR: file('none'),
  });
  assert.deepEqual(texts, [rootB.replace(/\n/g, '\r\n')]);
});

test('only regular files are read: FIFOs, devices and directories are passed over', async (t) => {
  const fifo = file('fifo.crt');
  execFileSync('mkfifo', [fifo]);
  // Before Root B by name: a directory whose first entries are a FIFO and a device.
  const odd = file('odd-certs');
  fs.mkdirSync(odd);
  execFileSync('mkfifo', [path.join(odd, '00000000.0')]);
  fs.symlinkSync('/dev/zero', path.join(odd, '00000000.1'));
  fs.mkdirSync(path.join(odd, '00000000.2'));
  fs.copyFileSync(file('Fixture Root B.pem'), path.join(odd, `${hashOf('Fixture Root B')}.0`));
  const CASES = [
    [
      'a FIFO as the file',
      { SSL_CERT_FILE: fifo, SSL_CERT_DIR: certs },
      ['CN=Fixture Root A', 'CN=Fixture Root B'],
    ],
    ['a device as the file', { SSL_CERT_FILE: '/dev/zero', SSL_CERT_DIR: file('none') }, []],
    [
      'a FIFO, a device and a directory in the directory',
      { SSL_CERT_FILE: file('none.crt'), SSL_CERT_DIR: odd },
      ['CN=Fixture Root B'],
    ],
  ];
  for (const [label, env, expected] of CASES) {
    await t.test(label, () => assert.deepEqual(subjects(systemRootCA(env).texts), expected));
  }
});

test('a root whose own signature is broken is not trusted, nor is what it issued', () => {
  const root = new X509Certificate(makeCertificate('Broken Root')).raw;
  const leaf = makeCertificate('Leaf of Broken', 'Broken Root');
  // The last byte belongs to the signature: the certificate still decodes, the signature fails.
  root[root.length - 1] ^= 0x01;
  const broken =
    `-----BEGIN CERTIFICATE-----\n${root
      .toString('base64')
      .match(/.{1,64}/g)
      .join('\n')}\n` + '-----END CERTIFICATE-----\n';
  const decoded = new X509Certificate(broken);
  assert.equal(decoded.verify(decoded.publicKey), false, 'the fixture is broken');
  fs.writeFileSync(file('broken.crt'), broken + leaf + rootA);
  const { texts } = systemRootCA({ SSL_CERT_FILE: file('broken.crt'), SSL_CERT_DIR: file('none') });
  assert.deepEqual(subjects(texts), ['CN=Fixture Root A']);
});
