'use strict';

// The promise API over a native module: the package applies it to its own library, the tests to
// the library under test.
const { checkString, checkUrl, checkStoreNames } = require('./arguments');
const { failureError } = require('./failures');
const { uniqueCertificates, matchStoreNames } = require('./certificates');
const { serverChoice } = require('./server-choice');
const { nativeAdditions } = require('./native-additions');
const { createWatchProxySettings } = require('./watchers');
const { proxyEntries, proxyUrlOf } = require('./resolve-proxy');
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
    return proxyUrlOf((await resolveProxy(url))[0]);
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
    const additions = nativeAdditions(native);
    if (names.length === 0) return uniqueCertificates(await additions.systemCertificates([]));
    // The walk compares names exactly; the stores' own spellings make the match case-blind.
    const { found } = matchStoreNames(names, await additions.systemStoreNames());
    // No list at all would mean every store.
    if (found.length === 0) return [];
    return uniqueCertificates(await additions.systemCertificates(found));
  }

  async function proxyConfiguration() {
    return nativeAdditions(native).proxyConfiguration();
  }

  async function resolveProxy(url) {
    const href = checkUrl('url', url);
    // The bypass list reads the text as written: to curl, http://10.1.2.3./ names no address.
    const written = typeof url === 'string' ? url : href;
    return proxyEntries(await nativeAdditions(native).resolveProxy(href), written);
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
    proxyForUrl,
    localhostProxied,
    pacStatus,
    osLocale,
    negotiateToken,
    systemCertificates,
    serverForUrl,
    proxyConfiguration,
    resolveProxy,
    matchesBypassList,
    matchesNoProxy,
    createNegotiateContext,
    spnForProxy,
    requestThroughNegotiateProxy,
    watchProxySettings: createWatchProxySettings(native),
  };
}

module.exports = { createPromiseApi };
