'use strict';

// The promise API over a native module: the package applies it to its own library, the tests to
// the library under test.
const { validateString, validateUrl, validateStoreNames } = require('./validators');
const { platformError, withPlatformErrors } = require('./platform-error');
const { uniqueCertificates, matchStoreNames } = require('./certificates');
const { serverChoice } = require('./server-choice');
const { internalFunctions } = require('./internal-functions');
const { openWatcher } = require('./watchers');
const { proxyEntries, proxyUrlOf } = require('./resolve-proxy');
const { matchesBypassList } = require('./bypass-list');
const { matchesNoProxy } = require('./no-proxy');
const { openNegotiateContext, negotiateDescriptor } = require('./negotiate-context');
const { proxySpn } = require('./spn');
const { requestWithNegotiate } = require('./negotiate-proxy');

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
    throw platformError(String(answer));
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
    if (error !== '') throw platformError(error);
    return { token: data, more };
  }

  async function systemCertificates(storeNames) {
    const names = validateStoreNames(storeNames, 'storeNames');
    const functions = internalFunctions(native);
    const walk = (stores) => withPlatformErrors(functions.systemCertificates(stores));
    if (names.length === 0) return uniqueCertificates(await walk([]));
    // The walk compares names exactly; the stores' own spellings make the match case-blind.
    const reported = await withPlatformErrors(functions.systemStoreNames());
    const { found } = matchStoreNames(names, reported);
    // No list at all would mean every store.
    if (found.length === 0) return [];
    return uniqueCertificates(await walk(found));
  }

  async function proxyConfiguration() {
    return withPlatformErrors(internalFunctions(native).proxyConfiguration());
  }

  async function resolveProxy(url) {
    const href = validateUrl(url, 'url');
    // The bypass list reads the text as written: to curl, http://10.1.2.3./ names no address.
    const written = typeof url === 'string' ? url : href;
    const answer = await withPlatformErrors(internalFunctions(native).resolveProxy(href));
    return proxyEntries(answer, written);
  }

  function serverForUrl(rules, url) {
    validateString(rules, 'rules');
    const input = validateUrl(url, 'url');
    return serverChoice(native.GetServerURLFromRules(rules, input), input);
  }

  function createNegotiateContext(options) {
    return openNegotiateContext(native, options);
  }

  async function spnForProxy(hostOrUrl, options = {}) {
    return proxySpn(native, hostOrUrl, options);
  }

  async function requestThroughNegotiateProxy(proxyUrl, targetUrl, options = {}) {
    return requestWithNegotiate(native, proxyUrl, targetUrl, options);
  }

  function watchProxySettings(onChange, options) {
    return openWatcher(native, onChange, options);
  }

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
    watchProxySettings,
  };
}

module.exports = { createPromiseApi };
