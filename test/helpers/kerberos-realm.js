'use strict';
// A throwaway MIT Kerberos realm on 127.0.0.1 for the Negotiate tests: a KDC of its own on a free
// port, a user principal, an HTTP service principal, and a private credential cache.
//
//   const realm = await startRealm();   // null when the Kerberos packages are absent
//   realm.env        // KRB5_CONFIG and KRB5CCNAME for the processes under test
//   realm.kinit()    // a ticket for realm.user in realm.env's cache
//   realm.serviceKeytab('localhost')  // a keytab file with the keys of HTTP/localhost
//   realm.close()

const { spawn, spawnSync } = require('node:child_process');
const dgram = require('node:dgram');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const REALM = 'NEGOTIATE.TEST';
const SERVICE_HOST = 'proxy.negotiate.test';
const USER = 'alice';
const PASSWORD = 'correct horse';
const PROGRAMS = [
  '/usr/sbin/krb5kdc',
  '/usr/sbin/kdb5_util',
  '/usr/sbin/kadmin.local',
  '/usr/bin/kinit',
];

function missingPrograms() {
  return PROGRAMS.filter((program) => !fs.existsSync(program));
}

function freeUdpPort() {
  return new Promise((resolve, reject) => {
    const socket = dgram.createSocket('udp4');
    socket.on('error', reject);
    socket.bind(0, '127.0.0.1', () => {
      const { port } = socket.address();
      socket.close(() => resolve(port));
    });
  });
}

function run(program, args, env, input) {
  const result = spawnSync(program, args, { env, input, encoding: 'utf8' });
  if (result.status !== 0) {
    throw new Error(`${program} ${args.join(' ')} failed: ${result.stdout}${result.stderr}`);
  }
}

async function startRealm() {
  if (missingPrograms().length) return null;
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'proxy-resolver-krb5-'));
  const port = await freeUdpPort();
  const config = path.join(dir, 'krb5.conf');
  const kdcConfig = path.join(dir, 'kdc.conf');
  // No DNS anywhere: names are taken as written and the realm comes from the table below.
  fs.writeFileSync(
    config,
    `[libdefaults]
  default_realm = ${REALM}
  dns_lookup_kdc = false
  dns_lookup_realm = false
  dns_canonicalize_hostname = false
  rdns = false
  udp_preference_limit = 1
[realms]
  ${REALM} = {
    kdc = 127.0.0.1:${port}
  }
[domain_realm]
  ${SERVICE_HOST} = ${REALM}
  localhost = ${REALM}
`,
  );
  fs.writeFileSync(
    kdcConfig,
    `[kdcdefaults]
  kdc_listen = 127.0.0.1:${port}
  kdc_tcp_listen = 127.0.0.1:${port}
[realms]
  ${REALM} = {
    database_name = ${dir}/principal
    key_stash_file = ${dir}/stash
    acl_file = ${dir}/kadm5.acl
  }
[logging]
  kdc = FILE:${dir}/kdc.log
`,
  );
  fs.writeFileSync(path.join(dir, 'kadm5.acl'), '');
  const env = {
    ...process.env,
    KRB5_CONFIG: config,
    KRB5_KDC_PROFILE: kdcConfig,
    KRB5CCNAME: `FILE:${dir}/ccache`,
  };
  run('/usr/sbin/kdb5_util', ['create', '-s', '-r', REALM, '-P', 'master key'], env);
  run('/usr/sbin/kadmin.local', ['-r', REALM, '-q', `addprinc -pw "${PASSWORD}" ${USER}`], env);
  run('/usr/sbin/kadmin.local', ['-r', REALM, '-q', `addprinc -randkey HTTP/${SERVICE_HOST}`], env);
  const kdc = spawn('/usr/sbin/krb5kdc', ['-n', '-r', REALM], { env, stdio: 'ignore' });
  await waitForKdc(env, kdc);
  const clientEnv = { KRB5_CONFIG: config, KRB5CCNAME: env.KRB5CCNAME };
  const keytabs = new Map();
  return {
    realm: REALM,
    serviceHost: SERVICE_HOST,
    user: USER,
    password: PASSWORD,
    env: clientEnv,
    kinit: () =>
      run(
        '/usr/bin/kinit',
        [`${USER}@${REALM}`],
        { ...process.env, ...clientEnv },
        `${PASSWORD}\n`,
      ),
    // The acceptor side of HTTP/<host>: the principal is made on first use, and its keys are
    // exported without new random ones, so tickets issued before stay valid.
    serviceKeytab: (host) => {
      if (!keytabs.has(host)) {
        const file = path.join(dir, `HTTP-${host}.keytab`);
        const principal = `HTTP/${host}@${REALM}`;
        if (host !== SERVICE_HOST)
          run('/usr/sbin/kadmin.local', ['-r', REALM, '-q', `addprinc -randkey ${principal}`], env);
        run(
          '/usr/sbin/kadmin.local',
          ['-r', REALM, '-q', `ktadd -norandkey -k ${file} ${principal}`],
          env,
        );
        // kadmin.local reports a failed query on stderr but still exits with 0.
        if (!fs.existsSync(file)) throw new Error(`no keytab exported for ${principal}`);
        keytabs.set(host, file);
      }
      return keytabs.get(host);
    },
    close: () => {
      kdc.kill();
      fs.rmSync(dir, { recursive: true, force: true });
    },
  };
}

// The KDC is up once it answers: a kinit with a wrong password fails with a KDC error, not with
// "Cannot contact any KDC".
async function waitForKdc(env, kdc) {
  for (let attempt = 0; attempt < 100; attempt++) {
    if (kdc.exitCode !== null) throw new Error(`krb5kdc exited with ${kdc.exitCode}`);
    const probe = spawnSync('/usr/bin/kinit', [`${USER}@${REALM}`], {
      env: { ...env, KRB5CCNAME: 'MEMORY:probe' },
      input: 'wrong\n',
      encoding: 'utf8',
    });
    if (!/contact any KDC/i.test(probe.stderr)) return;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  kdc.kill();
  throw new Error('krb5kdc did not start answering');
}

// A realm for the tests of one file: started before them, stopped after them. `emptyCache` names
// a credential cache that holds nothing until kinit fills it, so the user's own tickets never
// count.
function usingRealm() {
  const { before, after } = require('node:test');
  const state = {};
  before(async () => {
    state.realm = await startRealm();
    state.emptyCache = `FILE:${path.join(os.tmpdir(), `proxy-resolver-no-ticket-${process.pid}`)}`;
  });
  after(() => state.realm?.close());
  return state;
}

module.exports = { startRealm, usingRealm, missingPrograms };
