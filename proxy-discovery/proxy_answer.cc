#include "proxy-discovery/proxy_answer.h"

#include <string_view>

#include "platform/platform.h"
#include "proxy-discovery/discovery_options.h"
#include "rule-lists/proxy_rule_list.h"
#include "rule-lists/separator_scan.h"
#include "rule-lists/server_choice.h"

namespace norvo::qvlibrary::nodeproxyresolver {

namespace {

using platform::ProxyEntry;
using platform::ProxyKind;

constexpr char kDirect[] = "DIRECT";

std::vector<std::string> Texts(const std::vector<ProxyEntry>& entries) {
  std::vector<std::string> texts;
  texts.reserve(entries.size());
  for (const ProxyEntry& entry : entries) {
    texts.push_back(EntryText(entry));
  }
  // No server at all means going direct.
  if (texts.empty()) {
    texts.emplace_back(kDirect);
  }
  return texts;
}

// WinHttpGetProxyForUrl's text: servers separated by semicolons or white space. The text names
// no kinds, so each is a PROXY.
std::vector<ProxyEntry> ProxiesOfList(std::string_view list) {
  std::vector<ProxyEntry> entries;
  ForEachRuleToken(list, [&entries](std::string_view server, std::size_t /*equals*/) {
    // The scan's one empty token (an empty or separator-led list) names no server.
    if (!server.empty()) {
      entries.push_back({ProxyKind::kProxy, std::string(server)});
    }
  });
  return entries;
}

// Nothing when no discovery is configured or every discovery call failed.
std::optional<std::vector<ProxyEntry>> Discover(platform::WinHttp& winhttp,
                                                const platform::IeProxyConfig& config,
                                                const std::string& url) {
  const std::optional<platform::AutoProxyOptions> options = DiscoveryOptions(config);
  if (!options) {
    return std::nullopt;
  }
  if (std::optional<std::vector<ProxyEntry>> structured =
          winhttp.GetProxyResult(kWinHttpUserAgent, url, *options)) {
    return structured;
  }
  // Where the structured calls are missing (before Windows 8, and under emulators), the single
  // text still names the servers, though not their kinds.
  const std::unique_ptr<platform::WinHttpSession> session =
      winhttp.Open(kWinHttpUserAgent, config.proxy_bypass.utf8);
  if (!session) {
    return std::nullopt;
  }
  const std::optional<platform::WinHttpString> list = session->GetProxyForUrl(url, *options);
  // A list that could not be converted counts as no answer, like a failed call.
  if (!list || (list->present && !list->utf8)) {
    return std::nullopt;
  }
  return ProxiesOfList(list->utf8.value_or(""));
}

// Internet Options' meaning of a manual rule list: the entry for the URL's scheme, else the
// default entry, else the SOCKS server, which serves every scheme without an entry of its own.
// An https= entry is an HTTP proxy that https URLs go through.
std::vector<ProxyEntry> RuleListEntries(const std::string& rule_text, std::string_view scheme) {
  std::string rules = rule_text;
  const ProxyRuleList list(rules.data(), rules.size());
  if (const std::string_view* server = list.Find(scheme)) {
    return {{ProxyKind::kProxy, std::string(*server)}};
  }
  if (!list.DefaultServer().empty()) {
    return {{ProxyKind::kProxy, std::string(list.DefaultServer())}};
  }
  if (const std::string_view* socks = list.Find("socks")) {
    return {{ProxyKind::kSocks, std::string(*socks)}};
  }
  return {};
}

ProxyAnswer Resolve(const platform::CallerContext& caller, const std::string& url) {
  platform::WinHttp& winhttp = platform::System().winhttp;
  ProxyAnswer answer;

  const std::optional<platform::IeProxyConfig> config =
      winhttp.GetIEProxyConfigForCurrentUser(caller);
  if (!config) {
    answer.entries = {kDirect};
    return answer;
  }
  if (const std::optional<std::vector<ProxyEntry>> discovered = Discover(winhttp, *config, url)) {
    answer.entries = Texts(*discovered);
    return answer;
  }

  const std::string scheme(SchemeOf(url));
  std::optional<std::vector<ProxyEntry>> manual = winhttp.ManualProxyForScheme(caller, scheme);
  if (!manual) {
    manual = config->proxy.utf8 ? RuleListEntries(*config->proxy.utf8, scheme)
                                : std::vector<ProxyEntry>{};
  }
  answer.entries = Texts(*manual);
  answer.bypass_syntax = config->bypass_syntax;
  // Empty rather than nothing: an empty ProxyOverride still exempts loopback addresses.
  answer.bypass = config->proxy_bypass.utf8.value_or("");
  return answer;
}

}  // namespace

std::string EntryText(const ProxyEntry& entry) {
  switch (entry.kind) {
    case ProxyKind::kProxy:
      return "PROXY " + entry.server;
    case ProxyKind::kHttps:
      return "HTTPS " + entry.server;
    case ProxyKind::kSocks:
      return "SOCKS " + entry.server;
    case ProxyKind::kSocks4:
      return "SOCKS4 " + entry.server;
    case ProxyKind::kSocks5:
      return "SOCKS5 " + entry.server;
    case ProxyKind::kDirect:
      break;
  }
  return kDirect;
}

ProxyAnswer ResolveProxyAnswer(const platform::CallerContext& caller,
                               const std::string& url) noexcept {
  try {
    return Resolve(caller, url);
  } catch (...) {
    // Out of memory: go direct, if even that answer can be made.
    try {
      ProxyAnswer answer;
      answer.entries = {kDirect};
      return answer;
    } catch (...) {
      return {};
    }
  }
}

}  // namespace norvo::qvlibrary::nodeproxyresolver
