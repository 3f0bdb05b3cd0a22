'use strict';

// The cross-built Windows library, inspected from Linux: it exports only the start-up
// initializer's entry and the Node-API registration name (for a second load of the library,
// which stays loaded), and imports nothing but system DLLs, so users need no runtime DLLs.
const test = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('child_process');
const fs = require('fs');
const path = require('path');

const library = path.join(__dirname, '..', '..', 'prebuilds', 'win32-x64', 'ProxyResolverWin.node');
const objdump = spawnSync('x86_64-w64-mingw32-objdump', ['--version']);
const skip = !fs.existsSync(library)
  ? 'no cross-built library: run npm run build:windows'
  : objdump.error
    ? 'x86_64-w64-mingw32-objdump is not installed'
    : false;

function headers() {
  return spawnSync('x86_64-w64-mingw32-objdump', ['-p', library], { encoding: 'utf8' }).stdout;
}

test('the export table lists _register_proxyResolver_ and the Node-API registration name', {
  skip,
}, () => {
  const table = headers().split('[Ordinal/Name Pointer] Table')[1] ?? '';
  const names = [...table.matchAll(/^\s*\[\s*\d+\]\s+(\S+)$/gm)].map((match) => match[1]);
  assert.deepEqual(names, ['_register_proxyResolver_', 'napi_register_module_v1']);
});

test('only system DLLs are imported; Node-API is delay-loaded', { skip }, () => {
  const dlls = [...headers().matchAll(/DLL Name: (\S+)/g)].map((match) => match[1].toLowerCase());
  assert.ok(dlls.includes('kernel32.dll'), dlls.join(' '));
  for (const dll of dlls) {
    assert.doesNotMatch(dll, /^(libstdc\+\+|libgcc|libwinpthread|node\.exe)/, dll);
  }
  assert.ok(fs.readFileSync(library).includes('node.exe'), 'no delay import of node.exe');
});
