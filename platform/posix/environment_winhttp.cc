#include "platform/posix/environment_winhttp.h"

#include "platform/posix/proxy_environment.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform::posix {

namespace {

class NoDiscoverySession final : public WinHttpSession {
 public:
  std::optional<WinHttpString> GetProxyForUrl(const std::string&,
                                              const AutoProxyOptions&) override {
    return std::nullopt;
  }
};

}  // namespace

std::optional<IeProxyConfig> EnvironmentWinHttp::GetIEProxyConfigForCurrentUser(
    const CallerContext& caller) {
  return ProxyConfigFromEnvironment(caller);
}

std::unique_ptr<WinHttpSession> EnvironmentWinHttp::Open(const std::string&,
                                                         const std::optional<std::string>&) {
  return std::make_unique<NoDiscoverySession>();
}

std::optional<std::vector<ProxyEntry>> EnvironmentWinHttp::GetProxyResult(const std::string&,
                                                                          const std::string&,
                                                                          const AutoProxyOptions&) {
  return std::nullopt;
}

std::optional<std::vector<ProxyEntry>> EnvironmentWinHttp::ManualProxyForScheme(
    const CallerContext& caller, std::string_view scheme) {
  return ProxyEntriesFromEnvironment(caller, scheme);
}

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::posix
