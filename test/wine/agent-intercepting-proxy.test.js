'use strict';

// The agent in node.exe over the Windows library through a TLS-intercepting squid on this side,
// named by the registry's manual proxy: with the squid's root in the registry's root store a
// request works with every check on; without it, or with systemCertificates off, it fails with
// the TLS error. curl proves squid first.
const { describe, test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { execFile, spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { startSquid, startOrigins, missingSquid } = require('../helpers/squid-proxy');
const { ROOT, toWindowsPath, createWinePrefix, runNodeInWine } = require('../../scripts/wine-env');

const FIXTURE = toWindowsPath(path.join(ROOT, 'test', 'fixtures', 'agent-registry-requests.js'));
const noCurl = spawnSync('curl', ['--version']).status === 0 ? false : 'curl is not installed';
const missing = missingSquid({ negotiate: false, bump: true });
const noSquid = missing.length ? `squid with TLS interception is missing ${missing}` : false;

// A root that may issue certificates, as squid signs its own with it.
function interceptionRoot(dir) {
  const [key, cert] = [path.join(dir, 'root-key.pem'), path.join(dir, 'root.pem')];
  const run = spawnSync('openssl', [
    ...['req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-days', '1'],
    ...['-subj', '/CN=proxy-resolver test interception root'],
    ...['-addext', 'basicConstraints=critical,CA:TRUE'],
    ...['-addext', 'keyUsage=critical,keyCertSign,cRLSign'],
    ...['-keyout', key, '-out', cert],
  ]);
  if (run.status !== 0) throw new Error(`openssl req failed: ${run.stderr}`);
  return { key: fs.readFileSync(key, 'utf8'), cert: fs.readFileSync(cert, 'utf8'), file: cert };
}

describe('the agent under Wine through a TLS-intercepting squid, its root in the registry', {
  skip: noCurl || noSquid,
}, () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'proxy-resolver-wine-interception-'));
  const root = interceptionRoot(dir);
  let origins;
  let squid;
  let wine;
  before(async () => {
    origins = await startOrigins();
    squid = await startSquid(null, {
      bump: { cert: root.cert, key: root.key, originCa: origins.ca },
    });
    wine = createWinePrefix();
  });
  after(async () => {
    wine?.close();
    await Promise.all([origins, squid].map((peer) => peer?.close()));
    fs.rmSync(dir, { recursive: true, force: true });
  });

  // By name: squid answers an IP literal's tunnel with no certificate of its own; loopback goes
  // through the proxy only with <-loopback>.
  const target = () => origins.httpsUrl.replace('127.0.0.1', 'localhost');

  test('curl trusts squid with its root only', async () => {
    const curl = (ca) =>
      new Promise((resolve) => {
        const args = ['--silent', '--max-time', '10', '-x', `127.0.0.1:${squid.port}`];
        execFile('curl', [...args, '--cacert', ca, target()], (error, out) => resolve(out));
      });
    assert.equal(await curl(root.file), 'secure origin: GET /secure');
    assert.equal(await curl(origins.caFile), '');
  });

  test('trusted with the root in the store; the TLS error without it', async () => {
    const run = async (request) => {
      const { code, output } = await runNodeInWine({
        prefix: wine,
        args: [FIXTURE, JSON.stringify(request)],
      });
      assert.equal(code, 0, output);
      return JSON.parse(output.trim().split('\n').pop());
    };
    const settings = { proxy: `127.0.0.1:${squid.port}`, bypass: '<-loopback>', url: target() };
    const UNTRUSTED = { code: 'SELF_SIGNED_CERT_IN_CHAIN' };
    assert.deepEqual(
      await run({ ...settings, root: root.cert, cases: [{}, { systemCertificates: false }] }),
      [{ statusCode: 200, body: 'secure origin: GET /secure' }, UNTRUSTED],
    );
    assert.deepEqual(await run({ ...settings, cases: [{}] }), [UNTRUSTED]);
  });
});
