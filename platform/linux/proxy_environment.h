#pragma once

#include <string>
#include <string_view>

#include "platform/caller_context.h"
#include "platform/winhttp.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform::linux_backend {

// The proxy configuration that the conventional variables describe, as Internet Options would
// hold it: a manual rule list "http=h:p;https=h:p;ftp=h:p" with all_proxy as the bare default
// entry and a SOCKS URL as a "socks=h:p" entry, and no_proxy as the bypass list. There is no
// PAC source and no automatic detection.
IeProxyConfig ProxyConfigFromEnvironment(const CallerContext& caller);

// The host and port of a proxy URL: scheme, credentials and path dropped.
std::string HostAndPort(std::string_view url);

// Whether a no_proxy list exempts loopback addresses: it holds localhost, a 127.x address, ::1
// or "*".
bool BypassesLoopback(std::string_view no_proxy);

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::linux_backend
