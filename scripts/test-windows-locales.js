#!/usr/bin/env node
'use strict';

// GetOSLocale of the Windows library under Wine, one Wine launch per locale: Wine fixes the
// user's languages once per top-level launch, so these cases cannot run inside one node.exe.
// Needs the locales generated on the Linux side (scripts/setup-debian.sh does it).
const test = require('node:test');
const assert = require('node:assert/strict');
const { ADDON, toWindowsPath, createWinePrefix, runNodeInWine } = require('./wine-env');

// [LC_ALL of the launch, locale name]
const CASES = [
  ['en_GB.UTF-8', 'en_GB'],
  ['fr_CA.UTF-8', 'fr_CA'],
  ['de_DE.UTF-8', 'de_DE'],
  ['C.UTF-8', 'en_US'],
];

test('each Wine launch reports its own locale', async (t) => {
  const wine = createWinePrefix();
  t.after(() => wine.close());
  const addon = toWindowsPath(process.env.PROXY_RESOLVER_ADDON || ADDON);
  const script = `require(${JSON.stringify(addon)}).GetOSLocale((locale) => console.log(locale));`;
  for (const [launchLocale, expected] of CASES) {
    await t.test(launchLocale, async () => {
      const { code, output } = await runNodeInWine({
        prefix: wine,
        env: { LC_ALL: launchLocale, LANG: launchLocale, LC_MESSAGES: launchLocale },
        args: ['-e', script],
      });
      assert.equal(code, 0, output);
      assert.equal(output.trim(), expected);
    });
  }
});
