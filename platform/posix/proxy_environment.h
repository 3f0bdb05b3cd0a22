#pragma once

#include <string_view>
#include <vector>

#include "platform/caller_context.h"
#include "platform/winhttp.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform::posix {

// The proxy configuration that the conventional variables describe, as Internet Options would
// hold it: a manual rule list "http=h:p;https=h:p;ftp=h:p" with all_proxy as the bare default
// entry and a SOCKS URL as a "socks=h:p" entry, and no_proxy as the bypass list. Each entry is
// the host and port of its URL (scheme, credentials up to the last '@', and path dropped); a
// variable whose host and port would not be one server of the rule list (a separator or '='
// in it) is ignored. There is no PAC source and no automatic detection.
IeProxyConfig ProxyConfigFromEnvironment(const CallerContext& caller);

// The manual proxy for URLs of `scheme` as curl reads the variables: the scheme's own variable
// (http_proxy, https_proxy, ftp_proxy), else all_proxy, as one entry whose kind the proxy URL's
// scheme gives (none or http: PROXY; https: HTTPS; socks4, socks4a: SOCKS4; socks5, socks5h:
// SOCKS5; socks: SOCKS) and whose port is curl's default when the URL names none. A variable
// with another scheme, or no usable server, is passed over; no entry at all: no proxy.
std::vector<ProxyEntry> ProxyEntriesFromEnvironment(const CallerContext& caller,
                                                    std::string_view scheme);

// Whether a no_proxy list exempts loopback addresses: it holds localhost, a 127.x address, ::1
// or "*".
bool BypassesLoopback(std::string_view no_proxy);

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::posix
