#pragma once

#include "platform/winhttp.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform::posix {

// The manual proxy of the request's environment. The environment offers no PAC source and no
// automatic detection, so the configuration never asks for discovery and a discovery call fails.
class EnvironmentWinHttp final : public WinHttp {
 public:
  std::optional<IeProxyConfig> GetIEProxyConfigForCurrentUser(const CallerContext& caller) override;
  std::unique_ptr<WinHttpSession> Open(const std::string& user_agent,
                                       const std::optional<std::string>& proxy_bypass) override;
  std::optional<std::vector<ProxyEntry>> GetProxyResult(const std::string& user_agent,
                                                        const std::string& url,
                                                        const AutoProxyOptions& options) override;
  // The variables themselves, which name each server's kind.
  std::optional<std::vector<ProxyEntry>> ManualProxyForScheme(const CallerContext& caller,
                                                              std::string_view scheme) override;
  BypassSyntax ProxyBypassSyntax() const override { return BypassSyntax::kNoProxy; }
};

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::posix
