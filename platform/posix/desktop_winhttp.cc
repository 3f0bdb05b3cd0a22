#include "platform/posix/desktop_winhttp.h"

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

std::optional<IeProxyConfig> DesktopWinHttp::GetIEProxyConfigForCurrentUser(
    const CallerContext& caller) {
  return ChooseSettings(caller, readers_);
}

std::unique_ptr<WinHttpSession> DesktopWinHttp::Open(const std::string&,
                                                     const std::optional<std::string>&) {
  return std::make_unique<NoDiscoverySession>();
}

std::optional<std::vector<ProxyEntry>> DesktopWinHttp::GetProxyResult(const std::string&,
                                                                      const std::string&,
                                                                      const AutoProxyOptions&) {
  return std::nullopt;
}

std::optional<std::vector<ProxyEntry>> DesktopWinHttp::ManualProxyForScheme(
    const CallerContext& caller, std::string_view scheme) {
  if (!ProxyConfigFromEnvironment(caller).proxy.present) {
    return std::nullopt;
  }
  return ProxyEntriesFromEnvironment(caller, scheme);
}

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::posix
