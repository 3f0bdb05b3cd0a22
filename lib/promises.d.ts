// Types of proxy-resolver/promises.

export interface NegotiateOptions {
  /** Service principal name, e.g. "HTTP/proxy.example.com". */
  spn: string;
  /** With a user name, these credentials are used; without one, the signed-in user's. */
  username?: string;
  password?: string;
  domain?: string;
}

export interface NegotiateContextOptions extends NegotiateOptions {
  /** The security package: "Negotiate" (default), or "NTLM" for raw NTLM tokens. */
  package?: 'Negotiate' | 'NTLM';
}

export interface NegotiateToken {
  /** The first leg's token in Base64, on one line. */
  token: string;
  /** Whether the security package expects another leg. */
  more: boolean;
}

/**
 * A failure reported by the platform: the message is its text, `status` the number it carries,
 * `statusName` that number's symbolic name when it is a known one ("SEC_E_LOGON_DENIED",
 * "ERROR_FILE_NOT_FOUND").
 */
export interface PlatformError extends Error {
  code: 'ERR_PROXY_RESOLVER_PLATFORM';
  status?: number;
  statusName?: string;
}

export interface ServerForUrl {
  /** The chosen server, or null when the connection goes direct. */
  server: string | null;
  /** The server of each entry rejected as a duplicate, in the order of the rule list. */
  duplicates: string[];
}

/** The signed-in user's proxy settings (on Linux, the proxy variables in the same shape). */
export interface ProxyConfiguration {
  /** Whether automatic detection is on. */
  autoDetect: boolean;
  /** The proxy script's address, or null. */
  autoConfigUrl: string | null;
  /** The manual proxy as a rule list such as "http=p1:80;https=p2:443", or null. */
  proxy: string | null;
  /** The bypass list: ProxyOverride; on Linux no_proxy, ignore-hosts or NoProxyFor; or null. */
  bypass: string | null;
  /** Where the settings were read. */
  source: 'windows' | 'environment' | 'gnome' | 'kde' | 'none';
}

/** One way to reach a URL, as proxy scripts write it. */
export type ProxyEntry =
  | 'DIRECT'
  | `PROXY ${string}`
  | `HTTPS ${string}`
  | `SOCKS ${string}`
  | `SOCKS4 ${string}`
  | `SOCKS5 ${string}`;

export interface WatchOptions {
  /**
   * Called with each failure the listener reports, such as "Error in RegOpenKeyEx2"; the watcher
   * stays open. Without it a failure becomes a process warning.
   */
  onError?: (error: PlatformError) => void;
}

export interface ProxySettingsWatcher {
  /** Stops this watcher; calling it again does nothing. */
  close(): void;
  /** Lets the process end while this watcher is open, as a timer's unref() does. */
  unref(): this;
  /** Keeps the process alive while this watcher is open again (the start's state). */
  ref(): this;
}

export interface NegotiateStep {
  /** The token for the server in Base64 on one line; empty when the package has nothing to send. */
  token: string;
  /** Whether the package reported the exchange complete. */
  done: boolean;
}

/** One Negotiate conversation; its credentials and security context live until close(). */
export interface NegotiateContext {
  /**
   * One leg: null first, then the Base64 token of each server challenge (or final token).
   * Steps do not queue: a second one while one runs rejects, as does a step after done, after
   * close(), after a failed leg, or with text that is not Base64. Failures are PlatformErrors.
   */
  step(challenge: string | null): Promise<NegotiateStep>;
  /** Releases the credentials and the context; a step running now still settles. */
  close(): void;
}

export interface SpnOptions {
  /** Take the resolver's canonical name of the host (default true); IP literals never are. */
  canonicalize?: boolean;
}

export interface NegotiateProxyOptions {
  method?: string;
  headers?: Record<string, string>;
  body?: string | Uint8Array;
  /** Trusted certificates for an https: proxy and an https target, as for tls.connect. */
  ca?: string | Uint8Array | Array<string | Uint8Array>;
  /** The proxy's service principal name; by default spnForProxy(proxyUrl). No U+0000 in it. */
  spn?: string;
  username?: string;
  password?: string;
  domain?: string;
  /**
   * Milliseconds for the whole call (default 30000, at most 2147483647); past them it rejects
   * with an Error of code 'ERR_PROXY_RESOLVER_TIMEOUT'.
   */
  timeout?: number;
  /** Ends the call once it fires: an AbortError of code 'ABORT_ERR', the reason as its cause. */
  signal?: AbortSignal;
}

export interface NegotiateProxyAnswer {
  statusCode: number;
  headers: Record<string, string | string[] | undefined>;
  /** A Buffer. */
  body: Uint8Array;
  /** Whether the security package reported the exchange complete. */
  done: boolean;
  /** Whether the proxy sent a final token on its 2xx and the package verified it. */
  mutual: boolean;
}

export type PacStatus = 'noPacFile' | 'proxied' | 'pacFileNoProxy' | 'error';

/**
 * The first entry of resolveProxy(url) as a proxy URL that other clients take ("http://h:p" for
 * PROXY, "https://h:p" for HTTPS, "socks5://h:p", "socks4://h:p", "socks://h:p"), or null when
 * that entry is DIRECT: bypass lists and SOCKS servers count, as in resolveProxy.
 */
export function proxyForUrl(url: string | URL): Promise<string | null>;
/** Whether local addresses go through the proxy; rejects with a PlatformError. */
export function localhostProxied(): Promise<boolean>;
export function pacStatus(): Promise<PacStatus>;
/** The user's locale, such as "en_US". */
export function osLocale(): Promise<string>;
/** A first-leg Negotiate token; rejects with a PlatformError. */
export function negotiateToken(options: NegotiateOptions): Promise<NegotiateToken>;
/**
 * PEM texts of the trusted certificates of the named stores (all when none), each once. Names
 * match the stores' without regard to case ("root" is Windows' "Root" and Linux's "ROOT").
 */
export function systemCertificates(storeNames?: readonly string[]): Promise<string[]>;
/** The user's proxy settings as data; rejects when the platform cannot read them. */
export function proxyConfiguration(): Promise<ProxyConfiguration>;
/** Every way the user's settings offer to reach an absolute URL, in order, bypass list applied. */
export function resolveProxy(url: string | URL): Promise<ProxyEntry[]>;

/**
 * Calls onChange after each change of the proxy settings or the network addresses until the
 * handle is closed. Throws on bad arguments.
 */
export function watchProxySettings(
  onChange: () => void,
  options?: WatchOptions,
): ProxySettingsWatcher;
/** The server a rule list such as "http=p1:80;p0:3128" picks for a URL. Throws on bad arguments. */
export function serverForUrl(rules: string, url: string | URL): ServerForUrl;
/** Whether a Windows bypass list (ProxyOverride) sends the URL direct. Throws on bad arguments. */
export function matchesBypassList(list: string, url: string): boolean;
/** Whether a no_proxy list, as curl reads it, sends the URL direct. Throws on bad arguments. */
export function matchesNoProxy(list: string, url: string): boolean;

/** A Negotiate conversation that asks for mutual authentication; no I/O before its first step. */
export function createNegotiateContext(options: NegotiateContextOptions): NegotiateContext;
/** "HTTP/<host>" for a proxy URL or host; rejects with a PlatformError when the lookup fails. */
export function spnForProxy(hostOrUrl: string | URL, options?: SpnOptions): Promise<string>;
/**
 * One request through a proxy that demands Negotiate, the whole conversation on one connection.
 * The proxy URL is http: or https: (TLS); any other scheme is a TypeError.
 */
export function requestThroughNegotiateProxy(
  proxyUrl: string | URL,
  targetUrl: string | URL,
  options?: NegotiateProxyOptions,
): Promise<NegotiateProxyAnswer>;
