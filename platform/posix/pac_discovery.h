#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/posix/pac_cache.h"
#include "platform/posix/wpad_detector.h"
#include "platform/winhttp.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform::posix {

// The errors WinHTTP's discovery fails with.
inline constexpr uint32_t kErrorInvalidParameter = 87;
inline constexpr uint32_t kErrorWinHttpInvalidUrl = 12005;
inline constexpr uint32_t kErrorWinHttpBadAutoProxyScript = 12166;
inline constexpr uint32_t kErrorWinHttpUnableToDownloadScript = 12167;
inline constexpr uint32_t kErrorWinHttpAutodetectionFailed = 12180;

// A discovery's answer: the script's entries, or the error WinHTTP gives in its place.
struct PacAnswer {
  std::optional<std::vector<ProxyEntry>> entries;
  uint32_t error = 0;
};

// The host a URL names, as a script's FindProxyForURL is given it: without user name, port or
// an IPv6 address's brackets, in lower case; nothing when the URL has no authority.
std::optional<std::string> HostOfUrl(std::string_view url);

// The URL as a script's FindProxyForURL is given it: without user name and password, which a
// script fetched from elsewhere has no business seeing (it could send them out in a name lookup).
std::string UrlForScript(std::string_view url);

// WinHttpGetProxyForUrl's list for a script's entries: the HTTP proxies among them, in order,
// joined by semicolons (WinHTTP goes through no other kind); nothing, for direct, when there is
// none.
WinHttpString ProxyListOfEntries(const std::vector<ProxyEntry>& entries);

// WinHTTP's automatic proxy discovery over this system: the script at the configured URL, or the
// one automatic detection finds (WPAD by DNS), fetched and compiled once and then run for each
// URL on the calling thread. A script that cannot be fetched fails with 12167; one that does not
// load, throws, runs too long or answers nothing usable with 12166; detection that finds no
// script with 12180.
class PacDiscovery {
 public:
  PacDiscovery(PacFetch fetch, WpadResolver wpad, PacCache::Load load = &LoadPacScript)
      : cache_(std::move(fetch), std::move(load)), wpad_(std::move(wpad)) {}

  PacAnswer Discover(const std::string& url, const AutoProxyOptions& options);

  // The settings changed: scripts are fetched again at their next use.
  void OnSettingsChanged() { cache_.Forget(); }
  // The network changed: automatic detection looks again, and scripts are fetched again.
  void OnNetworkChanged() {
    wpad_.Forget();
    cache_.Forget();
  }

 private:
  PacCache cache_;
  WpadDetector wpad_;
};

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::posix
