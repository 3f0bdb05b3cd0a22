'use strict';

// The Linux library on a machine without MIT Kerberos: it loads, everything but Negotiate answers
// as usual, and Negotiate reports the missing package through its callback. A child runs in a
// mount namespace of its own (unshare(1), needs root; CI runs as root) where an empty file hides
// libgssapi_krb5.so.2.
const test = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { findLibrary } = require('../../lib/native-library');
const { GSSAPI, hidingSkipReason, withoutLibrary } = require('../helpers/hidden-library');

const root = path.join(__dirname, '..', '..');
const library = process.env.PROXY_RESOLVER_ADDON
  ? path.resolve(process.env.PROXY_RESOLVER_ADDON)
  : findLibrary(root);
const MISSING_PACKAGE = 'Error acquiring security credentials handle -2146893051\n';

// Runs a script (the every-function fixture unless told) with the Kerberos library hidden;
// returns its parsed answer.
function runWithoutKerberos(
  t,
  env,
  args = [path.join(root, 'test', 'fixtures', 'every-function.js'), library],
) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'proxy-resolver-nokrb-'));
  t.after(() => fs.rmSync(folder, { recursive: true, force: true }));
  const { command, args: hiding } = withoutLibrary(GSSAPI, folder, [process.execPath, ...args]);
  const run = spawnSync(command, hiding, {
    encoding: 'utf8',
    env: { ...process.env, ...env },
  });
  assert.equal(run.status, 0, run.stderr);
  return JSON.parse(run.stdout);
}

test('without libgssapi_krb5 the library loads and only Negotiate reports the missing package', {
  skip: hidingSkipReason(GSSAPI),
}, (t) => {
  const answer = runWithoutKerberos(t, {
    https_proxy: 'http://proxy.example:3128',
    no_proxy: 'localhost',
    LC_ALL: 'fr_CA.UTF-8',
    KRB5CCNAME: 'MEMORY:',
  });
  assert.equal(answer.functions.length, 9);
  assert.deepEqual(answer.GenerateNegotiateToken, {
    data: '',
    error: MISSING_PACKAGE,
    more: false,
  });
  assert.equal(answer.ProxiesForURL, 'proxy.example:3128');
  assert.equal(answer.LocalhostProxied, 'false');
  assert.equal(answer.PacProxyStatus, 'noPacFile');
  assert.equal(answer.GetOSLocale, 'fr_CA');
  assert.deepEqual(answer.GetServerURLFromRules, { error: '', value: 'p2:443' });
  assert.ok(answer.SystemRootCACount > 0);
  assert.deepEqual(answer.listenerMessages, []);
});

test('without libgssapi_krb5 the promise API names the library and the packages that give it', {
  skip: hidingSkipReason(GSSAPI),
}, (t) => {
  const script = `
    const { createPromiseApi } =
      require(${JSON.stringify(path.join(root, 'lib', 'create-promise-api.js'))});
    createPromiseApi(require(process.argv[1])).negotiateToken({ spn: 'HTTP/proxy.example' }).then(
      () => console.log('null'),
      ({ message, status, statusName }) =>
        console.log(JSON.stringify({ message, status, statusName })));`;
  const rejection = runWithoutKerberos(t, { KRB5CCNAME: 'MEMORY:' }, ['-e', script, library]);
  assert.deepEqual(rejection, {
    message:
      'Error acquiring security credentials handle -2146893051: ' +
      'MIT Kerberos (libgssapi_krb5.so.2) is ' +
      "not installed; Debian's package libgssapi-krb5-2 or Red Hat's krb5-libs provides it",
    status: -2146893051,
    statusName: 'SEC_E_SECPKG_NOT_FOUND',
  });
});
