#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/caller_context.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform {

// WINHTTP_AUTOPROXY_OPTIONS values.
inline constexpr uint32_t kAutoProxyAutoDetect = 1;  // WINHTTP_AUTOPROXY_AUTO_DETECT
inline constexpr uint32_t kAutoProxyConfigUrl = 2;   // WINHTTP_AUTOPROXY_CONFIG_URL
inline constexpr uint32_t kAutoDetectDhcpAndDnsA = 3;

// A string that WinHTTP handed back, already converted and released. `present` mirrors a
// non-null pointer; `utf8` is its text, or nothing when the text could not be converted.
struct WinHttpString {
  bool present = false;
  std::optional<std::string> utf8;

  static WinHttpString Null() { return {}; }
  static WinHttpString Text(std::string text) { return {true, std::move(text)}; }
};

// Where the settings were read: Windows' own, or on Linux the proxy variables, GNOME's settings,
// KDE's kioslaverc, or none of them.
enum class SettingsSource { kWindows, kEnvironment, kGnome, kKde, kNone };

// How the configuration's bypass list is written: Internet Options' ProxyOverride, the no_proxy
// variable, GNOME's ignore-hosts (entries joined by commas), KDE's NoProxyFor, or NoProxyFor
// under ReversedException (the hosts that do use the proxy).
enum class BypassSyntax { kProxyOverride, kNoProxy, kIgnoreHosts, kNoProxyFor, kProxyFor };

// WINHTTP_CURRENT_USER_IE_PROXY_CONFIG, with where it came from and the syntax of its bypass
// list.
struct IeProxyConfig {
  bool auto_detect = false;
  WinHttpString auto_config_url;
  WinHttpString proxy;
  WinHttpString proxy_bypass;
  SettingsSource source = SettingsSource::kWindows;
  BypassSyntax bypass_syntax = BypassSyntax::kProxyOverride;
};

// WINHTTP_AUTOPROXY_OPTIONS; the reserved fields are always null and 0.
struct AutoProxyOptions {
  uint32_t flags = 0;
  uint32_t auto_detect_flags = 0;
  std::optional<std::string> auto_config_url;
  bool auto_logon_if_challenged = false;
};

// The kind of one entry of a proxy answer, as proxy scripts name them; kSocks where the source
// fixes no SOCKS version.
enum class ProxyKind { kDirect, kProxy, kHttps, kSocks, kSocks4, kSocks5 };

// One entry of a proxy answer: the server as "host:port", empty for kDirect.
struct ProxyEntry {
  ProxyKind kind = ProxyKind::kDirect;
  std::string server;

  bool operator==(const ProxyEntry& other) const {
    return kind == other.kind && server == other.server;
  }
};

// A session from WinHttpOpen; destroying it closes the handle.
class WinHttpSession {
 public:
  virtual ~WinHttpSession() = default;

  // WinHttpGetProxyForUrl: the lpszProxy of the proxy info, or nothing when the call fails.
  // Blocks until discovery ends.
  virtual std::optional<WinHttpString> GetProxyForUrl(const std::string& url,
                                                      const AutoProxyOptions& options) = 0;
};

// WinHttp is introduced so that the discovery steps can be tested without WinHTTP.
class WinHttp {
 public:
  virtual ~WinHttp() = default;

  // WinHttpGetIEProxyConfigForCurrentUser: nothing when the call fails.
  virtual std::optional<IeProxyConfig> GetIEProxyConfigForCurrentUser(
      const CallerContext& caller) = 0;

  // WinHttpOpen with WINHTTP_ACCESS_TYPE_NO_PROXY, no proxy name and synchronous flags:
  // nullptr when it fails.
  virtual std::unique_ptr<WinHttpSession> Open(const std::string& user_agent,
                                               const std::optional<std::string>& proxy_bypass) = 0;

  // WinHttpCreateProxyResolver on an asynchronous session of its own, WinHttpGetProxyForUrlEx
  // and, once it completes, WinHttpGetProxyResult: every entry of the answer in order, each with
  // its kind; nothing when any of them fails or a host name does not convert. Blocks until
  // discovery ends.
  virtual std::optional<std::vector<ProxyEntry>> GetProxyResult(
      const std::string& user_agent, const std::string& url, const AutoProxyOptions& options) = 0;

  // The manual proxy for URLs of `scheme` (lower case) where the settings name each server's
  // kind themselves, as proxy URLs do; nothing where the configuration's rule list is all there
  // is.
  virtual std::optional<std::vector<ProxyEntry>> ManualProxyForScheme(const CallerContext& caller,
                                                                      std::string_view scheme) = 0;
};

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform
