'use strict';

// The promise API over a native module: the package applies it to its own library, the tests to
// the library under test.
const { checkString, checkUrl, checkStoreNames } = require('./arguments');
const { failureError } = require('./failures');
const { uniqueCertificates } = require('./certificates');
const { serverChoice } = require('./server-choice');
const { nativeAdditions } = require('./native-additions');
const { createWatchProxySettings } = require('./watchers');
const { proxyEntries } = require('./resolve-proxy');
const { matchesBypassList } = require('./bypass-list');
const { matchesNoProxy } = require('./no-proxy');
const { negotiateContextFactory, negotiateDescriptor } = require('./negotiate-context');
const { spnFactory } = require('./spn');
const { negotiateProxyFactory } = require('./negotiate-proxy');

// The native callbacks take the answer alone, never an error first.
const ask = (request, ...args) => new Promise((resolve) => request(...args, resolve));

function createPromiseApi(native) {
  // Each is async so that an argument error rejects rather than throws.
  async function proxyForUrl(url) {
    const input = checkUrl('url', url);
    const answer = await ask(native.ProxiesForURL, { input });
    // The URL itself, and the empty answer, both mean: connect directly.
    return answer === null || answer === input ? null : answer;
  }

  async function localhostProxied() {
    const answer = await ask(native.LocalhostProxied);
    if (answer === 'true') return true;
    if (answer === 'false') return false;
    throw failureError(String(answer));
  }

  async function pacStatus() {
    return ask(native.PacProxyStatus);
  }

  async function osLocale() {
    return ask(native.GetOSLocale);
  }

  async function negotiateToken(options) {
    const descriptor = negotiateDescriptor(options);
    const { data, error, more } = await ask(native.GenerateNegotiateToken, descriptor);
    if (error !== '') throw failureError(error);
    return { token: data, more };
  }

  async function systemCertificates(storeNames) {
    const names = checkStoreNames('storeNames', storeNames);
    return uniqueCertificates(await nativeAdditions(native).systemCertificates(names));
  }

  async function proxyConfiguration() {
    return nativeAdditions(native).proxyConfiguration();
  }

  async function resolveProxy(url) {
    // The parser's form: the scheme in lower case, as the rule lists and the matchers compare it.
    const href = new URL(checkUrl('url', url)).href;
    return proxyEntries(await nativeAdditions(native).resolveProxy(href), href);
  }

  function serverForUrl(rules, url) {
    checkString('rules', rules);
    const input = checkUrl('url', url);
    return serverChoice(native.GetServerURLFromRules(rules, input), input);
  }

  const additions = () => nativeAdditions(native);
  const createNegotiateContext = negotiateContextFactory(additions);
  const spnForProxy = spnFactory(additions);
  const requestThroughNegotiateProxy = negotiateProxyFactory(createNegotiateContext, spnForProxy);

  return {
    proxyForUrl, localhostProxied, pacStatus, osLocale, negotiateToken, systemCertificates, serverForUrl,
    proxyConfiguration, resolveProxy, matchesBypassList, matchesNoProxy,
    createNegotiateContext, spnForProxy, requestThroughNegotiateProxy,
    watchProxySettings: createWatchProxySettings(native),
  };
}

module.exports = { createPromiseApi };
