// Types of the native module `proxyResolver`.

/** The request read by ProxiesForURL and GenerateNegotiateToken; every property is optional. */
export interface ProxyResolverDescriptor {
  /** Service principal name of a Negotiate request, e.g. "HTTP/proxy.example.com". */
  spn?: string;
  username?: string;
  password?: string;
  domain?: string;
  /** The URL whose proxy is wanted. */
  input?: string;
}

export interface NegotiateResult {
  /** The token in Base64 on success, else the empty string. */
  data: string;
  /** The empty string on success, else the failure text. */
  error: string;
  /** Whether the security package expects another leg. */
  more: boolean;
}

export interface ServerChoice {
  /** Duplicate-entry messages, or the empty-list message; the empty string otherwise. */
  error: string;
  /** The chosen server; the URL itself when no entry applies (connect directly). */
  value: string;
}

/** The user's locale, such as "en_US". */
export function GetOSLocale(callback: (locale: string | null) => void): undefined;
/** Calls back with "changed" on each change of the proxy settings or network addresses. */
export function StartListeningForProxySettingsChanges(
  callback: (message: string) => void,
): undefined;
export function StopListeningForProxySettingsChanges(): undefined;
export function GenerateNegotiateToken(
  descriptor: ProxyResolverDescriptor,
  callback: (result: NegotiateResult) => void,
): undefined;
/** Calls back with the proxy server for `descriptor.input`, or the URL itself when direct. */
export function ProxiesForURL(
  descriptor: ProxyResolverDescriptor,
  callback: (proxy: string | null) => void,
): undefined;
/** Calls back with "false" when local addresses bypass the proxy, "true" when they do not. */
export function LocalhostProxied(callback: (answer: string | null) => void): undefined;
/** PEM texts of the trusted certificates of the named system stores (all stores when none). */
export function SystemRootCA(storeNames?: string[]): string[];
/** Calls back with "noPacFile", "proxied", "pacFileNoProxy" or "error". */
export function PacProxyStatus(callback: (status: string | null) => void): undefined;
/** The server a proxy rule list such as "http=p1:80;p0:3128" picks for a URL. */
export function GetServerURLFromRules(rules: string, url: string): ServerChoice;
