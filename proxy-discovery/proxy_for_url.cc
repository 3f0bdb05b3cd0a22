#include "proxy-discovery/proxy_for_url.h"

#include <optional>
#include <string_view>

#include "platform/platform.h"
#include "proxy-discovery/discovery_options.h"
#include "rule-lists/server_choice.h"

namespace norvo::qvlibrary::nodeproxyresolver {

namespace {

std::string Resolve(const platform::CallerContext& caller, const std::string& input) {
  platform::WinHttp& winhttp = platform::System().winhttp;

  std::optional<platform::IeProxyConfig> config = winhttp.GetIEProxyConfigForCurrentUser(caller);
  if (!config) {
    return input;
  }
  const std::unique_ptr<platform::WinHttpSession> session =
      winhttp.Open(kWinHttpUserAgent, config->proxy_bypass.utf8);
  if (!session) {
    return input;
  }

  // The lists are this request's own copies, so each is parsed where it stands and the answer
  // stays a view into it (or into the URL) until it is copied out at the end.
  std::string_view result = input;
  std::optional<platform::WinHttpString> list;
  std::optional<ServerChoiceInPlace> discovered;
  if (const auto options = DiscoveryOptions(*config)) {
    list = session->GetProxyForUrl(input, *options);
    // A list that could not be converted counts as no answer, like a failed call.
    if (list && list->utf8) {
      std::string& rules = *list->utf8;
      result = discovered.emplace(rules.data(), rules.size(), input).server();
    }
  }

  // The manual proxy applies only when discovery gave nothing for this URL.
  std::optional<ServerChoiceInPlace> manual;
  if (result == input && config->proxy.utf8) {
    std::string& rules = *config->proxy.utf8;
    const std::string_view server = manual.emplace(rules.data(), rules.size(), input).server();
    if (!server.empty()) {
      result = server;
    }
  }
  return std::string(result);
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
