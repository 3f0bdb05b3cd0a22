#include "proxy-discovery/proxy_configuration.h"

#include "platform/platform.h"

namespace norvo::qvlibrary::nodeproxyresolver {

std::optional<ProxyConfiguration> ReadProxyConfiguration(
    const platform::CallerContext& caller) noexcept {
  try {
    const std::optional<platform::IeProxyConfig> config =
        platform::System().winhttp.GetIEProxyConfigForCurrentUser(caller);
    if (!config) {
      return std::nullopt;
    }
    return ProxyConfiguration{config->auto_detect, config->auto_config_url.utf8, config->proxy.utf8,
                              config->proxy_bypass.utf8, config->source};
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace norvo::qvlibrary::nodeproxyresolver
