#include "platform/linux/proxy_environment.h"

#include <algorithm>
#include <cctype>

namespace norvo::qvlibrary::nodeproxyresolver::platform::linux_backend {

namespace {

// The lower-case variable wins; the upper-case one, if any, is the fallback.
const std::string* Variable(const CallerContext& caller, const std::string& lower,
                            const char* upper) {
  auto found = caller.environment.find(lower);
  if (found == caller.environment.end() && upper != nullptr) {
    found = caller.environment.find(upper);
  }
  return found == caller.environment.end() ? nullptr : &found->second;
}

std::string LowerCase(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

bool IsSocksUrl(std::string_view url) {
  const std::string scheme = LowerCase(url.substr(0, url.find("://")));
  return url.find("://") != std::string_view::npos &&
         (scheme == "socks" || scheme == "socks4" || scheme == "socks5");
}

std::string_view Trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) {
    return {};
  }
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool IsLoopbackEntry(std::string_view entry) {
  const std::string lower = LowerCase(entry);
  return lower == "*" || lower == "localhost" || lower == "::1" || lower == "[::1]" ||
         lower.rfind("127.", 0) == 0;
}

}  // namespace

std::string HostAndPort(std::string_view url) {
  const auto scheme_end = url.find("://");
  if (scheme_end != std::string_view::npos) {
    url.remove_prefix(scheme_end + 3);
  }
  url = url.substr(0, url.find_first_of("/?#"));
  const auto at = url.rfind('@');
  if (at != std::string_view::npos) {
    url.remove_prefix(at + 1);
  }
  return std::string(url);
}

IeProxyConfig ProxyConfigFromEnvironment(const CallerContext& caller) {
  struct Source {
    const char* lower;
    const char* upper;
    const char* key;  // nullptr: the bare default entry
  };
  constexpr Source kSources[] = {
      {"http_proxy", nullptr, "http"},
      {"https_proxy", "HTTPS_PROXY", "https"},
      {"ftp_proxy", "FTP_PROXY", "ftp"},
      {"all_proxy", "ALL_PROXY", nullptr},
  };

  std::string rules;
  bool has_socks = false;
  for (const Source& source : kSources) {
    const std::string* url = Variable(caller, source.lower, source.upper);
    if (url == nullptr) {
      continue;
    }
    const std::string server = HostAndPort(*url);
    if (server.empty()) {
      continue;
    }
    std::string entry;
    if (IsSocksUrl(*url)) {
      // One SOCKS server serves every scheme; a second would only be a duplicate entry.
      if (has_socks) {
        continue;
      }
      has_socks = true;
      entry = "socks=" + server;
    } else {
      entry = source.key != nullptr ? std::string(source.key) + "=" + server : server;
    }
    rules += rules.empty() ? entry : ";" + entry;
  }

  IeProxyConfig config;
  if (!rules.empty()) {
    config.proxy = WinHttpString::Text(std::move(rules));
  }
  if (const std::string* no_proxy = Variable(caller, "no_proxy", "NO_PROXY")) {
    config.proxy_bypass = WinHttpString::Text(*no_proxy);
  }
  return config;
}

bool BypassesLoopback(std::string_view no_proxy) {
  while (!no_proxy.empty()) {
    const auto comma = no_proxy.find(',');
    if (IsLoopbackEntry(Trim(no_proxy.substr(0, comma)))) {
      return true;
    }
    no_proxy = comma == std::string_view::npos ? std::string_view() : no_proxy.substr(comma + 1);
  }
  return false;
}

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::linux_backend
