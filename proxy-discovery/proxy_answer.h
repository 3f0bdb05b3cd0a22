#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/caller_context.h"
#include "platform/winhttp.h"

namespace norvo::qvlibrary::nodeproxyresolver {

// Every way the user's settings offer to reach a URL, in the order to try them, each as proxy
// scripts write it: "PROXY host:port", "HTTPS host:port", "SOCKS host:port" (SOCKS4, SOCKS5
// where the source fixes the version) or "DIRECT". Never empty.
struct ProxyAnswer {
  std::vector<std::string> entries;
  // The manual settings' bypass list (empty when they have none, or it does not convert), for
  // the caller to apply when the entries came from the manual settings; nothing when discovery
  // answered or the configuration could not be read.
  std::optional<std::string> bypass;
  platform::BypassSyntax bypass_syntax = platform::BypassSyntax::kProxyOverride;
};

// The answer for `url` (an absolute URL with a lower-case scheme): discovery's whole structured
// answer when a script or automatic detection is configured; if that fails, the single-text
// discovery's entries, each a PROXY; if that fails too, or nothing is discovered by
// configuration, the manual proxy for the URL's scheme (else the default entry, else a socks=
// entry) with its bypass list; DIRECT when there is none, and on every other failure. Runs on
// pool threads; throws nothing.
ProxyAnswer ResolveProxyAnswer(const platform::CallerContext& caller,
                               const std::string& url) noexcept;

// "PROXY p:80" and the like.
std::string EntryText(const platform::ProxyEntry& entry);

}  // namespace norvo::qvlibrary::nodeproxyresolver
