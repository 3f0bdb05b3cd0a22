#include "platform/posix/pac_discovery.h"

#include <algorithm>
#include <cctype>

namespace norvo::qvlibrary::nodeproxyresolver::platform::posix {

std::optional<std::string> HostOfUrl(std::string_view url) {
  const auto separator = url.find("://");
  if (separator == std::string_view::npos || separator == 0) return std::nullopt;
  std::string_view authority = url.substr(separator + 3);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
    authority.remove_prefix(at + 1);
  }
  std::string_view host;
  if (!authority.empty() && authority.front() == '[') {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = authority.substr(1, close - 1);
  } else {
    host = authority.substr(0, authority.find(':'));
  }
  if (host.empty()) return std::nullopt;
  std::string lower(host);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

std::string UrlForScript(std::string_view url) {
  const auto separator = url.find("://");
  if (separator == std::string_view::npos) return std::string(url);
  const std::size_t start = separator + 3;
  const std::size_t end = std::min(url.find_first_of("/?#", start), url.size());
  const auto at = url.substr(start, end - start).rfind('@');
  if (at == std::string_view::npos) return std::string(url);
  return std::string(url.substr(0, start)) + std::string(url.substr(start + at + 1));
}

WinHttpString ProxyListOfEntries(const std::vector<ProxyEntry>& entries) {
  std::string list;
  for (const ProxyEntry& entry : entries) {
    if (entry.kind != ProxyKind::kProxy) continue;
    if (!list.empty()) list += ';';
    list += entry.server;
  }
  return list.empty() ? WinHttpString::Null() : WinHttpString::Text(std::move(list));
}

PacAnswer PacDiscovery::Discover(const std::string& url, const AutoProxyOptions& options) {
  const std::optional<std::string> host = HostOfUrl(url);
  if (!host) return {std::nullopt, kErrorWinHttpInvalidUrl};

  PacCache::Lookup script;
  if ((options.flags & kAutoProxyConfigUrl) != 0) {
    if (!options.auto_config_url) return {std::nullopt, kErrorInvalidParameter};
    script = cache_.Get(*options.auto_config_url);
  } else if ((options.flags & kAutoProxyAutoDetect) != 0) {
    const std::optional<std::string> found = wpad_.Detect(
        [this](const std::string& candidate) { return cache_.Get(candidate).script != nullptr; });
    if (!found) return {std::nullopt, kErrorWinHttpAutodetectionFailed};
    script = cache_.Get(*found);
  } else {
    return {std::nullopt, kErrorInvalidParameter};
  }
  switch (script.error) {
    case PacCache::Error::kNone:
      break;
    case PacCache::Error::kFetchFailed:
      return {std::nullopt, kErrorWinHttpUnableToDownloadScript};
    case PacCache::Error::kBadScript:
      return {std::nullopt, kErrorWinHttpBadAutoProxyScript};
  }
  const pac::PacResult result = script.script->FindProxy(UrlForScript(url), *host);
  if (result.outcome != pac::PacOutcome::kAnswer) {
    return {std::nullopt, kErrorWinHttpBadAutoProxyScript};
  }
  std::vector<ProxyEntry> entries = pac::ParsePacAnswer(result.text);
  if (entries.empty()) return {std::nullopt, kErrorWinHttpBadAutoProxyScript};
  return {std::move(entries), 0};
}

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::posix
