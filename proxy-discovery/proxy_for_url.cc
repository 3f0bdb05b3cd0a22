#include "proxy-discovery/proxy_for_url.h"

#include "platform/platform.h"
#include "proxy-discovery/discovery_options.h"
#include "rule-lists/server_choice.h"

namespace norvo::qvlibrary::nodeproxyresolver {

namespace {

// The URL itself is the answer when nothing is found; it is copied only then.
std::string Resolve(const platform::CallerContext& caller, const std::string& input) {
  platform::WinHttp& winhttp = platform::System().winhttp;
  const std::optional<platform::IeProxyConfig> config =
      winhttp.GetIEProxyConfigForCurrentUser(caller);
  if (!config) {
    return input;
  }
  const std::unique_ptr<platform::WinHttpSession> session =
      winhttp.Open(kWinHttpUserAgent, config->proxy_bypass.utf8);
  if (!session) {
    return input;
  }

  if (const auto options = DiscoveryOptions(*config)) {
    const std::optional<platform::WinHttpString> list = session->GetProxyForUrl(input, *options);
    // A list that could not be converted counts as no answer, like a failed call.
    if (list && list->utf8) {
      std::string discovered = ChooseServer(*list->utf8, input).server;
      // An answer that is the URL itself counts as nothing found.
      if (discovered != input) {
        return discovered;
      }
    }
  }

  // The manual proxy applies only when discovery gave nothing for this URL.
  const std::optional<std::string>& manual = config->proxy.utf8;
  std::string server =
      ChooseServer(manual ? std::string_view(*manual) : std::string_view(), input).server;
  if (server.empty()) {
    return input;
  }
  return server;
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
