// proxy-resolver/promises as an ES module: the same functions as named exports.
import promises from './promises.js';

export const {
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
} = promises;
export default promises;
