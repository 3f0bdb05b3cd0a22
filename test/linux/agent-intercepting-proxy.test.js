'use strict';

// The agent through a TLS-intercepting squid, whose root a company would put in the system's
// store: here a bundle that SSL_CERT_FILE names, which Node's own TLS never reads. With the root
// there, requests work with every check on; without it they fail with the TLS error. An HTTPS
// proxy whose certificate that root issued is trusted so too. curl proves squid first.
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { createAgent } = require('../../lib/agent');
const { startSquid, startOrigins, missingSquid } = require('../helpers/squid-proxy');
const { send } = require('../helpers/agent-requests');
const { curl } = require('../helpers/curl');
const { companyRoot } = require('../helpers/company-root');

const noCurl = spawnSync('curl', ['--version']).status === 0 ? false : 'curl is not installed';
const missing = missingSquid({ negotiate: false, bump: true });
const noSquid = missing.length ? `squid with TLS interception is missing ${missing}` : false;

describe('the agent through a TLS-intercepting squid whose root only the system trusts', {
  skip: noCurl || noSquid,
}, () => {
  const saved = { ...process.env };
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'proxy-resolver-interception-'));
  const emptyDir = fs.mkdtempSync(path.join(os.tmpdir(), 'proxy-resolver-no-certificates-'));
  const root = companyRoot(dir);
  const systemStore = path.join(dir, 'system-store.pem');
  const otherStore = path.join(dir, 'other-store.pem');
  let origins;
  let intercepting;
  let secureProxy;
  const agents = [];
  const agentWith = (options) => {
    const agent = createAgent(options);
    agents.push(agent);
    return agent;
  };
  // The system's store holds `file`'s certificates only; the proxy variables name `proxyUrl`.
  const useSystem = (file, proxyUrl) => {
    for (const name of ['http_proxy', 'https_proxy', 'all_proxy', 'no_proxy', 'NO_PROXY'])
      delete process.env[name];
    Object.assign(process.env, {
      SSL_CERT_FILE: file,
      SSL_CERT_DIR: emptyDir,
      http_proxy: proxyUrl,
      https_proxy: proxyUrl,
    });
  };
  // By name: squid answers an IP literal's tunnel with no certificate of its own.
  const named = (url) => url.replace('127.0.0.1', 'localhost');

  before(async () => {
    origins = await startOrigins();
    fs.writeFileSync(systemStore, root.cert);
    fs.writeFileSync(otherStore, origins.ca);
    intercepting = await startSquid(null, {
      bump: { cert: root.cert, key: root.key, originCa: origins.ca },
    });
    secureProxy = await startSquid(null, { tls: root.issue('localhost', ['DNS:localhost']) });
  });
  after(async () => {
    for (const agent of agents) agent.destroy();
    process.env = saved;
    await Promise.all([origins, intercepting, secureProxy].map((peer) => peer?.close()));
    fs.rmSync(dir, { recursive: true, force: true });
    fs.rmSync(emptyDir, { recursive: true, force: true });
  });

  it("curl: squid answers for the target with its root's certificate", async () => {
    const target = named(origins.httpsUrl);
    const trusted = await curl(['-x', intercepting.url, '--cacert', root.file, target]);
    assert.equal(trusted.out, 'secure origin: GET /secure', trusted.err);
    const untrusted = await curl(['-x', intercepting.url, '--cacert', origins.caFile, target]);
    assert.equal(untrusted.out, '');
    assert.match(untrusted.err, /certificate/);
  });

  it('with the root in the system store, requests work with every check on', async () => {
    useSystem(systemStore, intercepting.url);
    const agent = agentWith();
    const answer = await send(named(origins.httpsUrl), { agent });
    assert.equal(answer.body, 'secure origin: GET /secure');
  });

  it('without it, or with systemCertificates off, the TLS error; ca still adds', async () => {
    const CASES = [
      [otherStore, {}, 'SELF_SIGNED_CERT_IN_CHAIN'],
      [systemStore, { systemCertificates: false }, 'SELF_SIGNED_CERT_IN_CHAIN'],
      [otherStore, { ca: root.cert }, null],
    ];
    for (const [store, options, code] of CASES) {
      useSystem(store, intercepting.url);
      const sent = send(named(origins.httpsUrl), { agent: agentWith(options) });
      if (code === null) assert.equal((await sent).statusCode, 200);
      else await assert.rejects(sent, { code }, `${store} ${JSON.stringify(options)}`);
    }
  });

  it("an HTTPS proxy whose certificate the system's root issued", async () => {
    useSystem(systemStore, secureProxy.url);
    const answer = await send(origins.httpUrl, { agent: agentWith() });
    assert.equal(answer.body, 'plain origin: GET /plain');
    useSystem(otherStore, secureProxy.url);
    const error = await send(origins.httpUrl, { agent: agentWith() }).catch((e) => e);
    assert.equal(error.code, 'ERR_PROXY_RESOLVER_NO_ROUTE');
    assert.equal(error.attempts[0].error.code, 'UNABLE_TO_VERIFY_LEAF_SIGNATURE');
  });
});
