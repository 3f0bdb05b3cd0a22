// The native module as an ES module: the nine functions as named exports, and the module itself
// as the default export.
import proxyResolver from './index.js';

export const {
  GetOSLocale,
  StartListeningForProxySettingsChanges,
  StopListeningForProxySettingsChanges,
  GenerateNegotiateToken,
  ProxiesForURL,
  LocalhostProxied,
  SystemRootCA,
  PacProxyStatus,
  GetServerURLFromRules,
} = proxyResolver;
export default proxyResolver;
