'use strict';

// The host library registers itself at load time and exports no symbol of its own.
const test = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('child_process');
const path = require('path');

const library = process.env.PROXY_RESOLVER_ADDON
  ? path.resolve(process.env.PROXY_RESOLVER_ADDON)
  : require('../../lib/native-library').findLibrary(path.join(__dirname, '..', '..'));

test('the Linux library defines no dynamic symbol', () => {
  const defined = execFileSync('nm', ['-D', '--defined-only', library], { encoding: 'utf8' });
  assert.equal(defined.trim(), '');
});
