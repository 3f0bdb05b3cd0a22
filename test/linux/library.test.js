'use strict';

// The host library registers itself at load time. It stays loaded once loaded, so its one
// export is the name a host uses to register it again when it loads it a second time.
const test = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('child_process');
const path = require('path');

const library = process.env.PROXY_RESOLVER_ADDON
  ? path.resolve(process.env.PROXY_RESOLVER_ADDON)
  : require('../../lib/native-library').findLibrary(path.join(__dirname, '..', '..'));

test('the Linux library defines one dynamic symbol, the Node-API registration name', () => {
  const defined = execFileSync('nm', ['-D', '--defined-only', library], { encoding: 'utf8' });
  assert.deepEqual(
    defined
      .trim()
      .split('\n')
      .map((line) => line.split(' ').slice(1)),
    [['T', 'napi_register_module_v1']],
  );
});
