#pragma once

#include <utility>

#include "platform/posix/pac_discovery.h"
#include "platform/posix/settings_source.h"
#include "platform/winhttp.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform::posix {

// The settings that apply to the request (ChooseSettings): the proxy variables, else the
// desktop's; a PAC URL or automatic detection runs the script through `discovery` on the calling
// thread, its entries the structured answer and its HTTP proxies the single list.
class DesktopWinHttp final : public WinHttp {
 public:
  DesktopWinHttp(DesktopReaders readers, PacDiscovery& discovery)
      : readers_(std::move(readers)), discovery_(discovery) {}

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
  PacDiscovery& discovery_;
};

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::posix
