'use strict';

// resolveProxy's answer from the native one. The native library gives the entries as the
// platform chose them and, when they came from the manual settings, the bypass list still to
// apply, with the syntax it is written in: Internet Options' ProxyOverride on Windows, no_proxy
// on Linux. A URL the list exempts goes direct.
const { matchesBypassList } = require('./bypass-list');
const { matchesNoProxy } = require('./no-proxy');

const MATCHERS = { ProxyOverride: matchesBypassList, no_proxy: matchesNoProxy };

function proxyEntries({ entries, bypass, bypassSyntax }, url) {
  if (bypass === null || !MATCHERS[bypassSyntax](bypass, url)) return entries;
  return ['DIRECT'];
}

module.exports = { proxyEntries };
