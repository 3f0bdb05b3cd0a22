'use strict';

// What the Secur32 backend hands the package: a test program runs it over recording stand-ins
// for the entry points and reports the UTF-16 code units that arrived. JavaScript's own strings
// are UTF-16, so they give the expected code units independently of the backend's conversion.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { spawnSync } = require('../helpers/spawn');
const { windowsOnly } = require('../helpers/windows-registry');

// The cross build leaves it in build-win32/; an MSVC build on Windows in build/Release/.
const PROGRAM = [
  path.join(__dirname, '..', '..', 'build-win32', 'sspi_wide_forms.exe'),
  path.join(__dirname, '..', '..', 'build', 'Release', 'sspi_wide_forms.exe'),
].find((file) => fs.existsSync(file));

const SEC_WINNT_AUTH_IDENTITY_UNICODE = 2;
const units = (text) => Array.from({ length: text.length }, (_, i) => text.charCodeAt(i));
const hex = (text) => Buffer.from(text, 'utf8').toString('hex');

function run(args) {
  const child = spawnSync(PROGRAM, args, { encoding: 'utf8', windowsHide: true });
  assert.equal(child.error, undefined);
  assert.equal(child.status, 0, child.stderr);
  return JSON.parse(child.stdout);
}

test('names and passwords reach the package as their UTF-16, and the wide password is wiped', {
  skip: windowsOnly || (!PROGRAM && 'sspi_wide_forms.exe is not built (npm run build:windows)'),
}, async (t) => {
  // Only short passwords: long ones are the fake's to test (Wine's own NTLM fails on them).
  const CASES = [
    ['ASCII', 'alice', 'EXAMPLE', 'secret', 'HTTP/proxy.example.com'],
    [
      'Latin-1 and the euro sign',
      'j\u00fcrgen',
      'D\u00c9V',
      'p\u00e4ss\u20ac',
      'HTTP/b\u00fccher.example',
    ],
    [
      'outside the Basic Multilingual Plane',
      '\u{1F600}u',
      '\u4e2d\u6587',
      'k\u{1F511}',
      'HTTP/\u{10348}.example',
    ],
    ['empty domain and password', 'u', '', '', 'HTTP/p'],
  ];
  for (const [label, user, domain, password, target] of CASES) {
    await t.test(label, () => {
      const seen = run([user, domain, password, target].map(hex));
      assert.deepEqual(seen, {
        package: units('Negotiate'),
        identity: true,
        user: units(user),
        domain: units(domain),
        password: units(password),
        target: units(target),
        flags: SEC_WINNT_AUTH_IDENTITY_UNICODE,
        passwordWiped: true,
        freed: [1, 1],
      });
    });
  }

  await t.test('the signed-in user: no identity at all', () => {
    const seen = run(['-', '', '', hex('HTTP/\u00e9.example')]);
    assert.equal(seen.identity, false);
    assert.deepEqual(seen.package, units('Negotiate'));
    assert.deepEqual(seen.target, units('HTTP/\u00e9.example'));
    assert.deepEqual(seen.freed, [1, 1]);
  });
});
