#include "proxy-discovery/proxy_for_url.h"

#include "platform/platform.h"
#include "proxy-discovery/discovery_options.h"
#include "rule-lists/server_choice.h"

namespace norvo::qvlibrary::nodeproxyresolver {

namespace {

std::string Resolve(const platform::CallerContext& caller, const std::string& input) {
  platform::WinHttp& winhttp = platform::System().winhttp;
  std::string result = input;

  const std::optional<platform::IeProxyConfig> config =
      winhttp.GetIEProxyConfigForCurrentUser(caller);
  if (!config) {
    return result;
  }
  const std::unique_ptr<platform::WinHttpSession> session =
      winhttp.Open(kWinHttpUserAgent, config->proxy_bypass.utf8);
  if (!session) {
    return result;
  }

  if (const auto options = DiscoveryOptions(*config)) {
    const std::optional<platform::WinHttpString> list = session->GetProxyForUrl(input, *options);
    // A list that could not be converted counts as no answer, like a failed call.
    if (list && list->utf8) {
      result = ChooseServer(*list->utf8, input).server;
    }
  }

  // The manual proxy applies only when discovery gave nothing for this URL.
  if (result == input) {
    const std::string server = ChooseServer(config->proxy.utf8.value_or(""), input).server;
    if (!server.empty()) {
      result = server;
    }
  }
  return result;
}

}  // namespace

std::string ResolveProxyForUrl(const platform::CallerContext& caller,
                               const std::string& input) noexcept {
  try {
    return Resolve(caller, input);
  } catch (...) {
    // Out of memory: connect directly, if even the copy of the URL can be made.
    try {
      return input;
    } catch (...) {
      return std::string();
    }
  }
}

}  // namespace norvo::qvlibrary::nodeproxyresolver
