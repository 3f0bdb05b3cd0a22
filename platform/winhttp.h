#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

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

// WINHTTP_CURRENT_USER_IE_PROXY_CONFIG.
struct IeProxyConfig {
  bool auto_detect = false;
  WinHttpString auto_config_url;
  WinHttpString proxy;
  WinHttpString proxy_bypass;
};

// WINHTTP_AUTOPROXY_OPTIONS; the reserved fields are always null and 0.
struct AutoProxyOptions {
  uint32_t flags = 0;
  uint32_t auto_detect_flags = 0;
  std::optional<std::string> auto_config_url;
  bool auto_logon_if_challenged = false;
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
};

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform
