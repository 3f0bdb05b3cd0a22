#include "proxy-discovery/pac_status.h"

#include "platform/platform.h"
#include "proxy-discovery/discovery_options.h"

namespace norvo::qvlibrary::nodeproxyresolver {

namespace {

std::string Probe(const platform::CallerContext& caller) {
  platform::WinHttp& winhttp = platform::System().winhttp;
  const std::unique_ptr<platform::WinHttpSession> session =
      winhttp.Open(kWinHttpUserAgent, std::nullopt);
  const std::optional<platform::IeProxyConfig> config =
      winhttp.GetIEProxyConfigForCurrentUser(caller);

  // An unreadable configuration still lets automatic detection try.
  const std::optional<platform::AutoProxyOptions> options =
      config ? DiscoveryOptions(*config) : AutoDetectOptions();
  if (!options || !session) {
    return "noPacFile";
  }
  const std::optional<platform::WinHttpString> list =
      session->GetProxyForUrl(kPacProbeUrl, *options);
  if (!list) {
    return "noPacFile";
  }
  return list->present ? "proxied" : "pacFileNoProxy";
}

}  // namespace

std::string ProbePacStatus(const platform::CallerContext& caller) noexcept {
  try {
    return Probe(caller);
  } catch (...) {
    return "error";
  }
}

}  // namespace norvo::qvlibrary::nodeproxyresolver
