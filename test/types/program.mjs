// @ts-check
// Written against the package's types, checked by tsc (test-all.sh) and run by the tests: the ES
// module entries' named and default exports, used as their declared types.
import proxyResolver, { GetServerURLFromRules, ProxiesForURL } from 'proxy-resolver';
import promises, {
  matchesBypassList,
  matchesNoProxy,
  proxyForUrl,
  resolveProxy,
  serverForUrl,
  systemCertificates,
  createNegotiateContext,
  spnForProxy,
  requestThroughNegotiateProxy,
  watchProxySettings,
} from 'proxy-resolver/promises';
import agents, { createAgent, createDispatcher, useSystemProxy } from 'proxy-resolver/agent';

/** @param {boolean} ok @param {string} what */
function expect(ok, what) {
  if (!ok) throw new Error(`not as typed: ${what}`);
}

const choice = GetServerURLFromRules('p1:80', 'http://h/');
expect(
  choice.value === 'p1:80' && proxyResolver.GetServerURLFromRules === GetServerURLFromRules,
  'named and default',
);
/** @type {string | null} */
const raw = await new Promise((resolve) => ProxiesForURL({ input: 'http://h/' }, resolve));
expect(raw === null || typeof raw === 'string', 'ProxiesForURL');

/** @type {string | null} */
const proxy = await proxyForUrl('http://h/');
expect(proxy === null || typeof proxy === 'string', 'proxyForUrl');
expect(promises.proxyForUrl === proxyForUrl, 'promises default export');
const { server, duplicates } = serverForUrl('http=p1:80;http=p3:80', new URL('http://h/'));
expect(server === 'p1:80' && duplicates[0] === 'p3:80', 'serverForUrl');
/** @type {import('proxy-resolver/promises').ProxyEntry[]} */
const entries = await resolveProxy('http://h/');
expect(entries.length > 0 && promises.resolveProxy === resolveProxy, 'resolveProxy');
/** @type {boolean} */
const intranet = matchesBypassList('<local>;*.corp', 'http://intranet/');
expect(intranet && !matchesNoProxy('.corp', 'http://example.com/'), 'bypass matchers');
/** @type {string[]} */
const certificates = await systemCertificates();
expect(new Set(certificates).size === certificates.length, 'systemCertificates');

expect((await spnForProxy('10.0.0.1:8080')) === 'HTTP/10.0.0.1', 'spnForProxy');
const context = createNegotiateContext({ spn: 'HTTP/localhost' });
context.close();
// @ts-expect-error a challenge is Base64 text or null
const closed = await context.step(42).catch((/** @type {any} */ error) => error.code);
expect(closed === 'ERR_INVALID_ARG_TYPE', 'NegotiateContext.step argument');
expect(
  typeof requestThroughNegotiateProxy === 'function' && promises.spnForProxy === spnForProxy,
  'named exports',
);
const watcher = watchProxySettings(() => {}, { onError: (error) => console.error(error.status) });
watcher.unref().ref();
watcher.close();
const agent = createAgent({ badProxyRetryMs: 1000 });
expect(agents.createAgent === createAgent, 'the agent entry');
agent.destroy();
const dispatcher = createDispatcher({ timeouts: { proxyAnswer: 1000 } });
await dispatcher.destroy();
useSystemProxy().restore();
expect(agents.useSystemProxy === useSystemProxy, 'useSystemProxy');
expect(promises.watchProxySettings === watchProxySettings, 'watchProxySettings');

// @ts-expect-error store names are strings, and the call rejects for another type
const refused = await systemCertificates([1]).catch((/** @type {any} */ error) => error.code);
expect(refused === 'ERR_INVALID_ARG_TYPE', 'systemCertificates argument');
console.log('program.mjs ran');
