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

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::posix
