#pragma once

#include <utility>

#include "platform/posix/settings_source.h"
#include "platform/winhttp.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform::posix {

// The settings that apply to the request (ChooseSettings): the proxy variables, else the
// desktop's. No PAC script is run yet, so a discovery call fails, as WinHTTP's does when a
// script cannot be fetched.
class DesktopWinHttp final : public WinHttp {
 public:
  explicit DesktopWinHttp(DesktopReaders readers) : readers_(std::move(readers)) {}

  std::optional<IeProxyConfig> GetIEProxyConfigForCurrentUser(const CallerContext& caller) override;
  std::unique_ptr<WinHttpSession> Open(const std::string& user_agent,
                                       const std::optional<std::string>& proxy_bypass) override;
  std::optional<std::vector<ProxyEntry>> GetProxyResult(const std::string& user_agent,
                                                        const std::string& url,
                                                        const AutoProxyOptions& options) override;
  // The proxy variables themselves, which name each server's kind, when any names a proxy;
  // otherwise the rule list is all there is.
  std::optional<std::vector<ProxyEntry>> ManualProxyForScheme(const CallerContext& caller,
                                                              std::string_view scheme) override;

 private:
  DesktopReaders readers_;
};

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::posix
