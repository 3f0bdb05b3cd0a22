// Types of proxy-resolver/agent.
import { Agent, AgentOptions } from 'node:http';
import type { Dispatcher } from 'undici';

/** The proxy being tried, as credentials() is given it. */
export interface ProxyToAuthenticate {
  /** The entry's kind, as in resolveProxy's entries: PROXY, HTTPS, SOCKS5, SOCKS4 or SOCKS. */
  kind: string;
  host: string;
  port: number;
  /** The proxy as a URL, as proxyForUrl writes it (no user name or password). */
  url: string;
}

export interface ProxyCredentials {
  username: string;
  password?: string;
  /** For NTLM and Negotiate; Basic sends "domain\username" when one is given. */
  domain?: string;
}

/** What the agent and the dispatcher both take. */
export interface SystemProxyOptions {
  timeouts?: {
    /** Each connection attempt (TCP, and TLS with an HTTPS proxy or the target), ms; 10 000. */
    connect?: number;
    /**
     * The proxy's answer to CONNECT, to each authentication leg, or the SOCKS handshake, ms;
     * 30 000.
     */
    proxyAnswer?: number;
  };
  /** How long a proxy that failed is passed over, ms; 5 minutes. */
  badProxyRetryMs?: number;
  /**
   * The identity for a proxy, or nothing for none: Basic's, an explicit one for Negotiate and
   * NTLM (which otherwise use the signed-in user's), the user name and password of a SOCKS5
   * proxy, the user ID of a SOCKS4 one.
   */
  credentials?(
    proxy: ProxyToAuthenticate,
  ): ProxyCredentials | null | undefined | Promise<ProxyCredentials | null | undefined>;
  /** Roots trusted beside Node's own, for the target's TLS and an HTTPS proxy's. */
  ca?: string | Buffer | Array<string | Buffer>;
  /** Whether the system's trusted roots are added to Node's and `ca`'s; true. */
  systemCertificates?: boolean;
  /** Sockets open at once per route (a proxy, or a target through an entry); no limit. */
  maxSockets?: number;
  /** Whether sockets are kept for later requests; true. */
  keepAlive?: boolean;
}

export interface SystemProxyAgentOptions extends AgentOptions, SystemProxyOptions {}

/** useSystemProxy's install, until restore() puts back what it found. */
export interface SystemProxyInstall {
  restore(): void;
}

/** One agent for http.request and https.request, routed by the system's proxy settings. */
export function createAgent(options?: SystemProxyAgentOptions): Agent;

/** An undici Dispatcher for fetch(url, { dispatcher }), routed by the system's proxy settings. */
export function createDispatcher(options?: SystemProxyOptions): Dispatcher;

/**
 * http.globalAgent, https.globalAgent and the global dispatcher of fetch, routed by the system's
 * proxy settings until restore(). A second call replaces the first install.
 */
export function useSystemProxy(options?: SystemProxyAgentOptions): SystemProxyInstall;
