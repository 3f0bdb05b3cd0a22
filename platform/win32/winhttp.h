#pragma once

#include "platform/winhttp.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform::win32 {

// WinHTTP itself. Every string WinHTTP hands back is owned by a GlobalFree guard from the moment
// it arrives and converted to UTF-8; a string that does not convert yields no text.
class SystemWinHttp final : public WinHttp {
 public:
  std::optional<IeProxyConfig> GetIEProxyConfigForCurrentUser(const CallerContext& caller) override;
  std::unique_ptr<WinHttpSession> Open(const std::string& user_agent,
                                       const std::optional<std::string>& proxy_bypass) override;
  std::optional<std::vector<ProxyEntry>> GetProxyResult(const std::string& user_agent,
                                                        const std::string& url,
                                                        const AutoProxyOptions& options) override;
  // Internet Options keep the manual proxy as a rule list alone.
  std::optional<std::vector<ProxyEntry>> ManualProxyForScheme(const CallerContext&,
                                                              std::string_view) override {
    return std::nullopt;
  }
};

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::win32
