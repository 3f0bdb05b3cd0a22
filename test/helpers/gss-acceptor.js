'use strict';
// The Negotiate acceptor of gss-acceptor.py on 127.0.0.1, accepting for HTTP/<host> of a realm
// from kerberos-realm.js. It answers each request's token with its final token (mutual
// authentication) in WWW-Authenticate and names the initiator in the JSON body.
//
//   const acceptor = await startAcceptor(realm);   // null without Debian's python3-gssapi
//   acceptor.url         // http://127.0.0.1:<port>/
//   acceptor.service     // "HTTP@localhost", the host-based name an initiator asks for
//   acceptor.answers()   // what it answered so far:
//                        // [{ status, principal, mutual } or { status, error }]
//   await acceptor.close()

const { spawn, spawnSync } = require('node:child_process');
const path = require('node:path');

const PYTHON = '/usr/bin/python3';
const SCRIPT = path.join(__dirname, 'gss-acceptor.py');

// Debian's own interpreter, whatever python3 comes first on PATH.
function missingGssapiBindings() {
  const probe = spawnSync(PYTHON, ['-c', 'import gssapi'], { encoding: 'utf8' });
  return probe.status === 0
    ? false
    : `${PYTHON} cannot import gssapi: apt-get install python3-gssapi`;
}

function gssEnv(realm, keytab) {
  const env = { ...process.env, ...realm.env };
  if (keytab) env.KRB5_KTNAME = `FILE:${keytab}`;
  return env;
}

async function startAcceptor(realm, host = 'localhost') {
  if (missingGssapiBindings()) return null;
  const keytab = realm.serviceKeytab(host);
  const child = spawn(PYTHON, [SCRIPT, 'serve', `HTTP/${host}@${realm.realm}`], {
    env: gssEnv(realm, keytab),
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let stderr = '';
  child.stderr.setEncoding('utf8').on('data', (chunk) => {
    stderr += chunk;
  });
  const exited = new Promise((resolve) => child.once('exit', resolve));
  const port = await new Promise((resolve, reject) => {
    let stdout = '';
    child.stdout.setEncoding('utf8').on('data', (chunk) => {
      stdout += chunk;
      if (stdout.includes('\n')) resolve(Number(stdout.trim()));
    });
    void exited.then((code) => reject(new Error(`gss-acceptor.py exited with ${code}: ${stderr}`)));
  });
  return {
    url: `http://127.0.0.1:${port}/`,
    port,
    service: `HTTP@${host}`,
    answers: () =>
      stderr
        .split('\n')
        .filter((line) => line.startsWith('{'))
        .map((line) => JSON.parse(line)),
    close: async () => {
      if (child.exitCode === null && child.signalCode === null) {
        child.kill();
        await exited;
      }
    },
  };
}

module.exports = { startAcceptor, missingGssapiBindings, gssEnv, PYTHON, SCRIPT };
