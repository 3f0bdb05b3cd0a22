#include "platform/posix/proxy_environment.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <utility>

#include "platform/proxy_list_separators.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform::posix {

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

// A scheme as URLs spell it: a letter, then letters, digits, '+', '-' or '.'.
bool IsScheme(std::string_view text) {
  const auto is_scheme_char = [](unsigned char c) {
    return std::isalnum(c) || c == '+' || c == '-' || c == '.';
  };
  return !text.empty() && std::isalpha(static_cast<unsigned char>(text.front())) &&
         std::all_of(text.begin(), text.end(), is_scheme_char);
}

struct ProxyUrl {
  std::string scheme;  // lower case; empty when the value names none
  std::string_view rest;
};

ProxyUrl SplitScheme(std::string_view url) {
  const auto end = url.find("://");
  if (end == std::string_view::npos || !IsScheme(url.substr(0, end))) {
    return {std::string(), url};
  }
  return {LowerCase(url.substr(0, end)), url.substr(end + 3)};
}

// What follows the scheme, credentials and path dropped. Credentials end at the last '@': a
// password may hold '@', '/', '?' or '#' unencoded, and a proxy URL has no use for a path, so an
// '@' there is taken as the password's.
std::string ServerOf(std::string_view authority) {
  const auto at = authority.rfind('@');
  if (at != std::string_view::npos) {
    authority.remove_prefix(at + 1);
  }
  return std::string(authority.substr(0, authority.find_first_of("/?#")));
}

bool IsSocksScheme(std::string_view scheme) {
  return scheme == "socks" || scheme == "socks4" || scheme == "socks4a" || scheme == "socks5" ||
         scheme == "socks5h";
}

// The server as the rule list will read it: one token of host and port. A value whose host part
// would split into more tokens, or read as a "scheme=" rule, would add rules of its own.
bool IsOneServer(std::string_view server) {
  return !server.empty() && std::none_of(server.begin(), server.end(),
                                         [](char c) { return IsRuleSeparator(c) || c == '='; });
}

std::string_view Trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) {
    return {};
  }
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The proxy variables in the order of the rule list, each with the URL scheme it serves. Like
// curl, http_proxy is read in lower case only: a CGI program's environment carries the request's
// Proxy header as HTTP_PROXY.
struct Source {
  const char* lower;
  const char* upper;
  const char* key;  // nullptr: the bare default entry, for every scheme
};
constexpr Source kSources[] = {
    {"http_proxy", nullptr, "http"},
    {"https_proxy", "HTTPS_PROXY", "https"},
    {"ftp_proxy", "FTP_PROXY", "ftp"},
    {"all_proxy", "ALL_PROXY", nullptr},
};

// The kind of server a proxy URL's scheme names, as curl reads it; nothing for a scheme curl
// refuses.
std::optional<ProxyKind> KindOfProxyScheme(std::string_view scheme) {
  if (scheme.empty() || scheme == "http") return ProxyKind::kProxy;
  if (scheme == "https") return ProxyKind::kHttps;
  if (scheme == "socks4" || scheme == "socks4a") return ProxyKind::kSocks4;
  if (scheme == "socks5" || scheme == "socks5h") return ProxyKind::kSocks5;
  if (scheme == "socks") return ProxyKind::kSocks;
  return std::nullopt;
}

// curl's default proxy ports: 443 for an HTTPS proxy, 1080 for every other kind.
std::string WithPort(std::string server, ProxyKind kind) {
  const auto colon = server.rfind(':');
  const auto bracket = server.rfind(']');
  const bool has_port =
      colon != std::string::npos && (bracket == std::string::npos || colon > bracket);
  if (!has_port) {
    server += kind == ProxyKind::kHttps ? ":443" : ":1080";
  }
  return server;
}

std::optional<ProxyEntry> EntryOfVariable(const std::string& url) {
  const ProxyUrl parsed = SplitScheme(url);
  const std::optional<ProxyKind> kind = KindOfProxyScheme(parsed.scheme);
  std::string server = ServerOf(parsed.rest);
  if (!kind || !IsOneServer(server)) {
    return std::nullopt;
  }
  return ProxyEntry{*kind, WithPort(std::move(server), *kind)};
}

bool IsLoopbackEntry(std::string_view entry) {
  const std::string lower = LowerCase(entry);
  return lower == "*" || lower == "localhost" || lower == "::1" || lower == "[::1]" ||
         lower.rfind("127.", 0) == 0;
}

}  // namespace

IeProxyConfig ProxyConfigFromEnvironment(const CallerContext& caller) {
  std::string rules;
  bool has_socks = false;
  for (const Source& source : kSources) {
    const std::string* url = Variable(caller, source.lower, source.upper);
    if (url == nullptr) {
      continue;
    }
    const ProxyUrl parsed = SplitScheme(*url);
    const std::string server = ServerOf(parsed.rest);
    if (!IsOneServer(server)) {
      continue;
    }
    std::string entry;
    if (IsSocksScheme(parsed.scheme)) {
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
  config.source = SettingsSource::kEnvironment;
  config.bypass_syntax = BypassSyntax::kNoProxy;
  if (!rules.empty()) {
    config.proxy = WinHttpString::Text(std::move(rules));
  }
  if (const std::string* no_proxy = Variable(caller, "no_proxy", "NO_PROXY")) {
    config.proxy_bypass = WinHttpString::Text(*no_proxy);
  }
  return config;
}

std::vector<ProxyEntry> ProxyEntriesFromEnvironment(const CallerContext& caller,
                                                    std::string_view scheme) {
  // The scheme's own variable first, then all_proxy; one that names no usable server is passed
  // over.
  for (const bool own_scheme : {true, false}) {
    for (const Source& source : kSources) {
      const bool matches =
          own_scheme ? source.key != nullptr && scheme == source.key : source.key == nullptr;
      if (!matches) {
        continue;
      }
      const std::string* url = Variable(caller, source.lower, source.upper);
      if (url == nullptr) {
        continue;
      }
      if (std::optional<ProxyEntry> entry = EntryOfVariable(*url)) {
        return {std::move(*entry)};
      }
    }
  }
  return {};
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

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::posix
