'use strict';

// The Linux library when environments and the process end with Kerberos requests blocked on a
// KDC that never answers, and the listener shared by a worker, with address changes made in a
// network namespace of the child's own.
const test = require('node:test');
const assert = require('node:assert/strict');
const dgram = require('node:dgram');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { spawnStarted } = require('../helpers/spawn');
const { namespaceSkipReason } = require('../helpers/network-namespace');

const FIXTURE = path.join(__dirname, '..', 'fixtures', 'lifecycle-child.js');
const DUPLICATE = 'Duplicate Call. Updating callback to the new version';
// Each request would block for about half a minute, so a child held by them takes minutes: the
// bound is generous, only against that hang.
const BOUND_MS = 60000;

// A realm whose KDC, on loopback, takes every request and answers none. No DNS is asked.
async function silentRealm(t) {
  const kdc = dgram.createSocket('udp4');
  await new Promise((resolve) => kdc.bind(0, '127.0.0.1', resolve));
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'proxy-resolver-silent-kdc-'));
  t.after(() => {
    kdc.close();
    fs.rmSync(dir, { recursive: true, force: true });
  });
  const config = path.join(dir, 'krb5.conf');
  fs.writeFileSync(
    config,
    `[libdefaults]
  default_realm = EXAMPLE.INVALID
  dns_lookup_kdc = false
  dns_lookup_realm = false
  dns_canonicalize_hostname = false
  rdns = false
[realms]
  EXAMPLE.INVALID = {
    kdc = 127.0.0.1:${kdc.address().port}
  }
`,
  );
  return { KRB5_CONFIG: config, KRB5CCNAME: `FILE:${path.join(dir, 'ccache')}` };
}

// Asynchronous, so that this process's KDC socket goes on taking the child's requests.
async function runChild(
  args,
  { env = process.env, command = process.execPath, prefixArgs = [] } = {},
) {
  return runProcess(command, [...prefixArgs, FIXTURE, ...args], env);
}

async function runProcess(command, args, env) {
  const child = await spawnStarted(command, args, { env, stdio: ['ignore', 'pipe', 'pipe'] });
  let stdout = '';
  let stderr = '';
  child.stdout.on('data', (chunk) => {
    stdout += chunk;
  });
  child.stderr.on('data', (chunk) => {
    stderr += chunk;
  });
  const timer = setTimeout(() => child.kill('SIGKILL'), BOUND_MS);
  const [code, signal] = await new Promise((resolve) =>
    child.on('close', (...end) => resolve(end)),
  );
  clearTimeout(timer);
  return { code, signal, stdout, stderr };
}

test('a worker with Kerberos requests stuck on the network ends; the process too', async (t) => {
  const env = { ...process.env, ...(await silentRealm(t)), PROXY_RESOLVER_ADDON: '' };
  for (const [how, code] of [
    ['exit', 5],
    ['terminate', 1],
  ]) {
    await t.test(how, async () => {
      const run = await runChild(['negotiate-worker-ends', how], { env });
      assert.equal(run.signal, null, `the child was killed: it hung. ${run.stderr}`);
      assert.equal(run.code, 0, run.stderr);
      assert.deepEqual(JSON.parse(run.stdout), { code });
    });
  }
});

test('process.exit does not wait for queued Kerberos requests', async (t) => {
  const env = { ...process.env, ...(await silentRealm(t)), PROXY_RESOLVER_ADDON: '' };
  const run = await runChild(['negotiate-process-exit'], { env });
  assert.equal(run.signal, null, `the child was killed: its exit was held. ${run.stderr}`);
  assert.equal(run.code, 5, run.stderr);
});

// Which libraries the dynamic loader ran finalizers of as the child ended, from its own log.
function finalizedLibraries(dir) {
  return fs
    .readdirSync(dir)
    .flatMap((file) => fs.readFileSync(path.join(dir, file), 'utf8').split('\n'))
    .map((line) => /calling fini: (\S+)/.exec(line))
    .filter(Boolean)
    .map((match) => path.basename(match[1]));
}

const KERBEROS = /^lib(krb5|gssapi_krb5|k5crypto|krb5support)\./;
const kerberos = (libraries) => libraries.filter((name) => KERBEROS.test(name));

// The Kerberos library's finalizers take down the locks and thread-specific keys its callers use;
// run under a thread still inside it, they abort the process on its way out (seen now and then).
test('an exit with Kerberos requests running skips the finalizers they would meet', async (t) => {
  const env = { ...process.env, ...(await silentRealm(t)), PROXY_RESOLVER_ADDON: '' };
  const traced = (name) => {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), `proxy-resolver-fini-${name}-`));
    t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
    return { dir, env: { ...env, LD_DEBUG: 'files', LD_DEBUG_OUTPUT: path.join(dir, 'loader') } };
  };

  // Once every request has ended the exit is the usual one, Kerberos's finalizers included: the
  // log shows them.
  const idle = traced('idle');
  const quiet = await runChild(['negotiate-exit-once-answered'], { env: idle.env });
  assert.equal(quiet.code, 5, quiet.stderr);
  assert.notDeepEqual(
    kerberos(finalizedLibraries(idle.dir)),
    [],
    'the loader log shows no Kerberos finalizer',
  );

  const busy = traced('busy');
  const run = await runChild(['negotiate-exit-while-running', '16', '300'], { env: busy.env });
  assert.equal(run.signal, null, run.stderr);
  assert.equal(run.code, 5, run.stderr);
  assert.deepEqual(kerberos(finalizedLibraries(busy.dir)), []);
});

// The guard ends such an exit before the exit handlers registered ahead of it, Node's terminal
// reset among them: it must put the terminal back itself. The child runs on a pseudo-terminal of
// script(1)'s, and stty reads that terminal once the child has gone; the loader's log shows that
// the guard still kept Kerberos's finalizers from running.
test('an exit with Kerberos requests running leaves the terminal as it found it', {
  skip: spawnSync('script', ['--version']).error ? 'needs script(1) from util-linux' : false,
}, async (t) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'proxy-resolver-tty-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  const env = {
    ...process.env,
    ...(await silentRealm(t)),
    PROXY_RESOLVER_ADDON: '',
    LD_DEBUG: 'files',
    LD_DEBUG_OUTPUT: path.join(dir, 'loader'),
  };
  const quote = (text) => `'${text.replace(/'/g, "'\\''")}'`;
  const child = [process.execPath, FIXTURE, 'raw-mode-exit-while-running', '4', '300']
    .map(quote)
    .join(' ');
  const shell = `${child}; echo "status=$?"; stty -a`;
  const run = await runProcess('script', ['-qec', shell, '/dev/null'], env);
  assert.equal(run.code, 0, run.stderr);
  const output = run.stdout.replace(/\r/g, '');
  assert.match(output, /\{"raw":true\}/, `raw mode was not set: ${output}`);
  assert.match(output, /^status=5$/m, output);
  const after = output.slice(output.indexOf('status='));
  for (const flag of ['icanon', 'echo', 'isig']) {
    const set = new RegExp(`(^|\\s)${flag}(\\s|;|$)`, 'm');
    assert.match(after, set, `-${flag} was left behind: ${after}`);
  }
  assert.deepEqual(kerberos(finalizedLibraries(dir)), []);
});

test('a worker that starts the listener again and ends leaves it reporting to the first start', {
  skip: namespaceSkipReason(),
}, async () => {
  const run = await runChild(['listener-across-environments', 'address'], {
    command: 'unshare',
    prefixArgs: ['-n', process.execPath],
    env: { ...process.env, PROXY_RESOLVER_ADDON: '' },
  });
  assert.equal(run.code, 0, run.stderr);
  assert.deepEqual(JSON.parse(run.stdout), { f: [DUPLICATE, 'changed'], g: [], h: [] });
});
