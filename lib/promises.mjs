// proxy-resolver/promises as an ES module: the same functions as named exports.
import promises from './promises.js';

export const {
  proxyForUrl, localhostProxied, pacStatus, osLocale, negotiateToken, systemCertificates, watchProxySettings, serverForUrl,
} = promises;
export default promises;
