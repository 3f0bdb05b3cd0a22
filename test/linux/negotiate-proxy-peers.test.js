'use strict';

// The real peers the Negotiate conversation is proved against, each proved here with a reference
// client first: squid demanding Kerberos Negotiate (curl --proxy-negotiate), and a mutual
// authentication acceptor (MIT GSSAPI's own SPNEGO initiator, and curl --negotiate). Everything
// runs on 127.0.0.1 against a realm of its own.
const { describe, test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { execFile, spawnSync } = require('node:child_process');
const { usingRealm, missingPrograms } = require('../helpers/kerberos-realm');
const { startSquid, startOrigins, missingSquid } = require('../helpers/squid-proxy');
const {
  startAcceptor,
  missingGssapiBindings,
  gssEnv,
  PYTHON,
  SCRIPT,
} = require('../helpers/gss-acceptor');

const missingKerberos = missingPrograms();
const noRealm = missingKerberos.length
  ? `Kerberos packages absent (${missingKerberos.join(', ')}): ` +
    'apt-get install krb5-kdc krb5-admin-server krb5-user'
  : false;
const noCurl = spawnSync('curl', ['--version']).status === 0 ? false : 'curl is not installed';
const noSquid = missingSquid().length
  ? `squid is not installed (${missingSquid().join(', ')}): apt-get install squid`
  : false;

// Asynchronous, as the origins answer from this process.
function curl(args, env) {
  return new Promise((resolve) => {
    execFile(
      'curl',
      [
        '--silent',
        '--show-error',
        '--max-time',
        '20',
        '--write-out',
        '\n%{http_code} %{http_connect} %{time_total}',
        ...args,
      ],
      { env, encoding: 'utf8' },
      (error, stdout, stderr) => {
        const lines = stdout.split('\n');
        // A refused CONNECT leaves http_code at 0 and its answer in http_connect.
        const [status, connectStatus, seconds] = lines.pop().split(' ').map(Number);
        resolve({ status: status || connectStatus, seconds, body: lines.join('\n'), stderr });
      },
    );
  });
}

describe('squid with Kerberos Negotiate on 127.0.0.1, curl as the reference client', {
  skip: noRealm || noCurl || noSquid,
}, () => {
  const state = usingRealm();
  before(async () => {
    state.origins = await startOrigins();
    const started = Date.now();
    state.proxy = await startSquid(state.realm);
    state.startup = Date.now() - started;
  });
  after(async () => {
    await state.proxy?.close();
    await state.origins?.close();
  });

  const through = (proxyUrl, url, env) =>
    curl(
      [
        '--proxy',
        proxyUrl,
        '--proxy-negotiate',
        '--proxy-user',
        ':',
        '--cacert',
        state.origins.caFile,
        url,
      ],
      { ...process.env, ...state.realm.env, ...env },
    );
  const targets = () => [
    ['plain HTTP', state.origins.httpUrl, 'plain origin: GET /plain'],
    ['HTTPS through CONNECT', state.origins.httpsUrl, 'secure origin: GET /secure'],
  ];

  test('without a ticket, or for a service unknown to the realm, squid answers 407', async (t) => {
    const { version } = state.proxy;
    t.diagnostic(
      `squid ${version} started in ${state.startup} ms; ${
        spawnSync('curl', ['--version'], { encoding: 'utf8' }).stdout.split('\n')[0]
      }`,
    );
    const byAddress = state.proxy.url.replace('localhost', '127.0.0.1');
    for (const [label, url] of targets()) {
      // No ticket: curl sends no token at all.
      const noTicket = await through(state.proxy.url, url, { KRB5CCNAME: state.emptyCache });
      assert.equal(noTicket.status, 407, `${label}, no ticket: ${noTicket.stderr}`);
      // The proxy's address as the service name: no HTTP/127.0.0.1 in the realm, so no token.
      state.realm.kinit();
      const byIp = await through(byAddress, url);
      assert.equal(byIp.status, 407, `${label}, HTTP/127.0.0.1: ${byIp.stderr}`);
    }
    assert.ok(state.proxy.accessLog().every((line) => !line.includes(state.realm.user)));
  });

  test('with a ticket, curl fetches both origins via squid, logging the principal', async (t) => {
    state.realm.kinit();
    for (const [label, url, body] of targets()) {
      const logStart = state.proxy.accessLog().length;
      const fetched = await through(state.proxy.url, url);
      assert.equal(fetched.status, 200, `${label}: ${fetched.stderr}`);
      assert.equal(fetched.body, body);
      t.diagnostic(`${label}: 200 in ${Math.round(fetched.seconds * 1000)} ms`);
      const method = url.startsWith('https:') ? 'CONNECT' : 'GET';
      const principal = `${state.realm.user}@${state.realm.realm}`;
      const byPrincipal = (line) => line.includes(` ${method} `) && line.includes(` ${principal} `);
      const logged = await state.proxy.loggedAfter(logStart, byPrincipal);
      assert.ok(
        logged.some(byPrincipal),
        `${label}: no ${method} by ${principal} in\n${logged.join('\n')}`,
      );
    }
  });
});

describe('a mutual authentication acceptor on 127.0.0.1', {
  skip: noRealm || missingGssapiBindings(),
}, () => {
  const state = usingRealm();
  before(async () => {
    state.acceptor = await startAcceptor(state.realm);
    state.realm.kinit();
  });
  after(() => state.acceptor?.close());

  const initiate = (...options) => {
    const run = spawnSync(
      PYTHON,
      [SCRIPT, 'initiate', state.acceptor.url, state.acceptor.service, ...options],
      { env: gssEnv(state.realm), encoding: 'utf8', timeout: 30000 },
    );
    assert.equal(run.status, 0, run.stderr);
    return JSON.parse(run.stdout);
  };
  const principal = () => `${state.realm.user}@${state.realm.realm}`;

  test('its final token completes a SPNEGO initiator that asked for mutual authentication', (t) => {
    const started = Date.now();
    const result = initiate();
    t.diagnostic(
      `initiator round trip (token, final token of ${result.finalTokenLength} bytes, ` +
        `verification): ${Date.now() - started} ms`,
    );
    assert.deepEqual(result.body, { principal: principal(), mutual: true });
    assert.equal(result.status, 200);
    assert.equal(result.error, undefined);
    assert.equal(result.complete, true);
    // An AP-REP inside the SPNEGO answer, not the bare accept-completed of about 20 bytes.
    assert.ok(result.finalTokenLength > 60, `final token of ${result.finalTokenLength} bytes`);

    // Asked for without mutual authentication, the acceptor says so and has little to send.
    const plain = initiate('--no-mutual');
    assert.deepEqual(plain.body, { principal: principal(), mutual: false });
    assert.equal(plain.complete, true);
    t.diagnostic(`final token without mutual authentication: ${plain.finalTokenLength} bytes`);
    assert.ok(
      plain.finalTokenLength < result.finalTokenLength,
      `${plain.finalTokenLength} bytes without, ${result.finalTokenLength} with mutual ` +
        'authentication',
    );
  });

  test('a final token with any flipped byte is refused by the initiator', () => {
    for (const index of ['0', '20', '-1']) {
      const result = initiate(`--tamper=${index}`);
      assert.equal(result.status, 200);
      assert.equal(result.complete, false, `byte ${index}`);
      assert.match(result.error, /./, `byte ${index}`);
    }
  });

  test('curl --negotiate authenticates; one without a ticket or with junk is refused', async () => {
    const env = { ...process.env, ...state.realm.env };
    const url = state.acceptor.url.replace('127.0.0.1', 'localhost');
    const fetched = await curl(['--negotiate', '--user', ':', url], env);
    assert.equal(fetched.status, 200, fetched.stderr);
    assert.deepEqual(JSON.parse(fetched.body), { principal: principal(), mutual: true });

    const noTicket = await curl(['--negotiate', '--user', ':', url], {
      ...env,
      KRB5CCNAME: state.emptyCache,
    });
    assert.equal(noTicket.status, 401);
    const junk = await curl(['--header', 'Authorization: Negotiate AAAA', url], env);
    assert.equal(junk.status, 403);
    assert.match(JSON.parse(junk.body).error, /./);
  });
});
