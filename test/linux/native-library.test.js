'use strict';

// The loader's choice of library file, for both platforms, over package folders that hold
// libraries of either platform (a checkout shared between Linux and Windows).
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { findLibrary } = require('../../lib/native-library');

const LINUX_BUILD = 'build/Release/ProxyResolverLinux.node';
const WIN_BUILD = 'build/Release/ProxyResolverWin.node';
const LINUX_PREBUILT = 'prebuilds/linux-x64/ProxyResolverLinux.node';
const WIN_PREBUILT = 'prebuilds/win32-x64/ProxyResolverWin.node';

function packageWith(t, files) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'proxy-resolver-choice-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  for (const file of files) {
    fs.mkdirSync(path.dirname(path.join(dir, file)), { recursive: true });
    fs.writeFileSync(path.join(dir, file), '');
  }
  return dir;
}

const choices = [
  { platform: 'linux', files: [LINUX_BUILD, LINUX_PREBUILT, WIN_PREBUILT], chosen: LINUX_BUILD },
  { platform: 'linux', files: [WIN_BUILD, LINUX_PREBUILT, WIN_PREBUILT], chosen: LINUX_PREBUILT },
  { platform: 'win32', files: [LINUX_BUILD, LINUX_PREBUILT, WIN_PREBUILT], chosen: WIN_PREBUILT },
  { platform: 'win32', files: [WIN_BUILD, LINUX_BUILD, WIN_PREBUILT], chosen: WIN_BUILD },
];
for (const { platform, files, chosen } of choices) {
  test(`${platform} with ${files.join(', ')} loads ${chosen}`, (t) => {
    const dir = packageWith(t, files);
    assert.equal(findLibrary(dir, platform, 'x64'), path.join(dir, chosen));
  });
}

test('without its own library the loader names every place it looked', (t) => {
  const dir = packageWith(t, [WIN_BUILD, WIN_PREBUILT]);
  assert.throws(
    () => findLibrary(dir, 'linux', 'x64'),
    (error) => {
      assert.ok(error.message.includes(path.join(dir, LINUX_BUILD)), error.message);
      assert.ok(error.message.includes(path.join(dir, LINUX_PREBUILT)), error.message);
      assert.match(error.message, /linux-x64/);
      assert.equal(error.code, 'ERR_PROXY_RESOLVER_LIBRARY_NOT_FOUND');
      return true;
    },
  );
  assert.throws(() => findLibrary(dir, 'darwin', 'arm64'), {
    message: /runs on win32 and linux, not on darwin/,
    code: 'ERR_PROXY_RESOLVER_UNSUPPORTED_PLATFORM',
  });
});
