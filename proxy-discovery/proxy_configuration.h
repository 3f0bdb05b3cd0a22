#pragma once

#include <optional>
#include <string>

#include "platform/caller_context.h"
#include "platform/winhttp.h"

namespace norvo::qvlibrary::nodeproxyresolver {

// The signed-in user's proxy configuration as data. A text that is absent, or that could not be
// converted to UTF-8, is nothing.
struct ProxyConfiguration {
  bool auto_detect = false;
  std::optional<std::string> auto_config_url;
  std::optional<std::string> proxy;
  std::optional<std::string> bypass;
  platform::SettingsSource source = platform::SettingsSource::kWindows;
};

// The configuration the platform reports for the caller, or nothing when it cannot be read (or
// memory runs out). Runs on pool threads; throws nothing.
std::optional<ProxyConfiguration> ReadProxyConfiguration(
    const platform::CallerContext& caller) noexcept;

}  // namespace norvo::qvlibrary::nodeproxyresolver
