// @ts-check
'use strict';

// Written against the package's types, checked by tsc (test-all.sh) and run by the tests: each
// value is used as its declared type, and its type is checked again at run time.
const proxyResolver = require('proxy-resolver');
const { GetServerURLFromRules, SystemRootCA } = require('proxy-resolver');
const promises = require('proxy-resolver/promises');
const { createAgent, createDispatcher, useSystemProxy } = require('proxy-resolver/agent');
const http = require('node:http');

/** @param {() => unknown} call */
function throws(call) {
  try {
    call();
    return false;
  } catch (error) {
    return error instanceof TypeError;
  }
}

/** @param {boolean} ok @param {string} what */
function expect(ok, what) {
  if (!ok) throw new Error(`not as typed: ${what}`);
}

async function main() {
  /** @type {import('proxy-resolver').ServerChoice} */
  const choice = GetServerURLFromRules('http=p1:80', 'http://h/');
  expect(choice.value.toUpperCase() === 'P1:80' && choice.error === '', 'GetServerURLFromRules');
  expect(
    SystemRootCA([]).every((pem) => pem.startsWith('-----BEGIN')),
    'SystemRootCA',
  );
  /** @type {string | null} */
  const locale = await new Promise((resolve) => proxyResolver.GetOSLocale(resolve));
  expect(typeof locale === 'string', 'GetOSLocale');

  /** @type {string | null} */
  const proxy = await promises.proxyForUrl(new URL('http://h.example/'));
  expect(proxy === null || typeof proxy === 'string', 'proxyForUrl');
  /** @type {boolean} */
  const local = await promises.localhostProxied();
  expect(typeof local === 'boolean', 'localhostProxied');
  /** @type {promises.PacStatus} */
  const pac = await promises.pacStatus();
  expect(['noPacFile', 'proxied', 'pacFileNoProxy', 'error'].includes(pac), 'pacStatus');
  expect((await promises.osLocale()).length > 0, 'osLocale');
  /** @type {readonly string[]} */
  const stores = ['ROOT'];
  const certificates = await promises.systemCertificates(stores);
  expect(
    certificates.every((pem) => pem.includes('CERTIFICATE')),
    'systemCertificates',
  );
  const { server, duplicates } = promises.serverForUrl('p1:80 p2:80', 'http://h/');
  expect(server === 'p1:80' && duplicates.join() === 'p2:80', 'serverForUrl');
  expect(promises.matchesNoProxy('localhost,.corp', 'https://intranet.corp/'), 'matchesNoProxy');
  expect(!promises.matchesBypassList('<-loopback>', 'http://localhost/'), 'matchesBypassList');

  /** @type {promises.ProxyConfiguration['source'][]} */
  const SOURCES = ['windows', 'environment', 'gnome', 'kde', 'none'];
  /** @type {promises.ProxyConfiguration} */
  const configuration = await promises.proxyConfiguration();
  expect(
    typeof configuration.autoDetect === 'boolean' &&
      configuration.autoConfigUrl !== undefined &&
      SOURCES.includes(configuration.source),
    'proxyConfiguration',
  );
  /** @type {promises.ProxyEntry[]} */
  const entries = await promises.resolveProxy(new URL('http://h.example/'));
  expect(
    entries.length > 0 &&
      entries.every((entry) => /^(DIRECT|(PROXY|HTTPS|SOCKS[45]?) \S+)$/.test(entry)),
    'resolveProxy',
  );

  const outcome = await promises.negotiateToken({ spn: 'HTTP/unknown.invalid' }).then(
    ({ token, more }) => `token ${token.length} ${more}`,
    /** @param {promises.PlatformError} error */
    (error) => `error ${typeof error.status} ${typeof error.statusName}`,
  );
  expect(
    /^(token \d+ (true|false)|error (number|undefined) (string|undefined))$/.test(outcome),
    'negotiateToken',
  );

  /** @type {promises.NegotiateContext} */
  const context = promises.createNegotiateContext({
    spn: await promises.spnForProxy('127.0.0.1:3128'),
  });
  const stepped = await context.step(null).then(
    ({ token, done }) => `token ${typeof token} ${done}`,
    /** @param {promises.PlatformError} error */
    (error) => `error ${typeof error.status}`,
  );
  context.close();
  expect(
    /^(token string (true|false)|error (number|undefined))$/.test(stepped),
    'createNegotiateContext',
  );
  const spn = await promises.spnForProxy(new URL('http://localhost:3128/'), {
    canonicalize: false,
  });
  expect(spn === 'HTTP/localhost', 'spnForProxy');
  // Nothing listens on port 9 of the loopback address: the connection is refused.
  const unreachable = await promises
    .requestThroughNegotiateProxy('http://127.0.0.1:9', 'http://h.example/', {
      spn: 'HTTP/localhost',
    })
    .then(
      /** @param {promises.NegotiateProxyAnswer} answer */
      (answer) => `answer ${answer.statusCode} ${answer.mutual}`,
      (/** @type {any} */ error) => `error ${typeof error.message}`,
    );
  expect(
    /^(answer \d+ (true|false)|error string)$/.test(unreachable),
    'requestThroughNegotiateProxy',
  );
  /** @type {promises.ProxySettingsWatcher} */
  const watcher = promises.watchProxySettings(() => {}, {
    onError: (error) => expect(typeof error.message === 'string', 'watchProxySettings onError'),
  });
  expect(watcher.unref() === watcher && watcher.ref() === watcher, 'watcher unref and ref');
  watcher.close();
  watcher.close();

  const agent = createAgent({
    timeouts: { connect: 5000 },
    systemCertificates: false,
    credentials: (tried) => (tried.kind === 'PROXY' ? { username: 'u', password: 'p' } : null),
  });
  expect(agent instanceof http.Agent, 'createAgent');
  agent.destroy();
  const wrongTimeout = () =>
    // @ts-expect-error timeouts are numbers, and the call throws for another type
    createAgent({ timeouts: { connect: '1' } });
  expect(throws(wrongTimeout), 'createAgent options');
  const wrongFlag = () =>
    // @ts-expect-error systemCertificates is a boolean, and the call throws for another type
    createAgent({ systemCertificates: 'yes' });
  expect(throws(wrongFlag), 'systemCertificates');
  // Typed with undici's Dispatcher, which the package's types name from its own undici.
  const dispatcher = createDispatcher({ maxSockets: 4, ca: [] });
  expect(typeof dispatcher.dispatch === 'function', 'createDispatcher');
  await dispatcher.close();
  const wrongSockets = () =>
    // @ts-expect-error maxSockets is a number, and the call throws for another type
    createDispatcher({ maxSockets: '4' });
  expect(throws(wrongSockets), 'createDispatcher options');
  const installed = useSystemProxy({ keepAlive: true });
  expect(http.globalAgent instanceof http.Agent, 'useSystemProxy');
  installed.restore();
  /** @type {unknown} */
  let thrown = null;
  try {
    // @ts-expect-error the callback is a function, and the call throws for another type
    promises.watchProxySettings('not a function');
  } catch (error) {
    thrown = error;
  }
  expect(thrown instanceof TypeError, 'watchProxySettings argument');

  // @ts-expect-error a number is not a URL, and the call rejects for it
  const refused = await promises.proxyForUrl(42).catch((/** @type {any} */ error) => error.code);
  expect(refused === 'ERR_INVALID_ARG_TYPE', 'proxyForUrl argument');
  console.log('program.cjs ran');
}

// A rejection ends the process with a failure status.
void main();
