#include "proxy-discovery/discovery_options.h"

namespace norvo::qvlibrary::nodeproxyresolver {

std::optional<platform::AutoProxyOptions> DiscoveryOptions(const platform::IeProxyConfig& config) {
  if (config.auto_config_url.present) {
    if (!config.auto_config_url.utf8) {
      return std::nullopt;
    }
    platform::AutoProxyOptions options;
    options.flags = platform::kAutoProxyConfigUrl;
    options.auto_config_url = config.auto_config_url.utf8;
    options.auto_logon_if_challenged = true;
    return options;
  }
  if (config.auto_detect) {
    return AutoDetectOptions();
  }
  return std::nullopt;
}

platform::AutoProxyOptions AutoDetectOptions() {
  platform::AutoProxyOptions options;
  options.flags = platform::kAutoProxyAutoDetect;
  options.auto_detect_flags = platform::kAutoDetectDhcpAndDnsA;
  options.auto_logon_if_challenged = true;
  return options;
}

}  // namespace norvo::qvlibrary::nodeproxyresolver
