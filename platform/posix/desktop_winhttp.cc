#include "platform/posix/desktop_winhttp.h"

#include "platform/posix/proxy_environment.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform::posix {

namespace {

// WinHttpGetProxyForUrl: the script's HTTP proxies as one list.
class ScriptSession final : public WinHttpSession {
 public:
  explicit ScriptSession(PacDiscovery& discovery) : discovery_(discovery) {}

  std::optional<WinHttpString> GetProxyForUrl(const std::string& url,
                                              const AutoProxyOptions& options) override {
    const PacAnswer answer = discovery_.Discover(url, options);
    if (!answer.entries) return std::nullopt;
    return ProxyListOfEntries(*answer.entries);
  }

 private:
  PacDiscovery& discovery_;
};

}  // namespace

std::optional<IeProxyConfig> DesktopWinHttp::GetIEProxyConfigForCurrentUser(
    const CallerContext& caller) {
  return ChooseSettings(caller, readers_);
}

std::unique_ptr<WinHttpSession> DesktopWinHttp::Open(const std::string&,
                                                     const std::optional<std::string>&) {
  return std::make_unique<ScriptSession>(discovery_);
}

std::optional<std::vector<ProxyEntry>> DesktopWinHttp::GetProxyResult(
    const std::string&, const std::string& url, const AutoProxyOptions& options) {
  return discovery_.Discover(url, options).entries;
}

std::optional<std::vector<ProxyEntry>> DesktopWinHttp::ManualProxyForScheme(
    const CallerContext& caller, std::string_view scheme) {
  if (!ProxyConfigFromEnvironment(caller).proxy.present) {
    return std::nullopt;
  }
  return ProxyEntriesFromEnvironment(caller, scheme);
}

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::posix
