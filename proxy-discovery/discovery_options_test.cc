#include "proxy-discovery/discovery_options.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace norvo::qvlibrary::nodeproxyresolver {
namespace {

using platform::AutoProxyOptions;
using platform::IeProxyConfig;
using platform::WinHttpString;

IeProxyConfig Config(bool auto_detect, WinHttpString script) {
  IeProxyConfig config;
  config.auto_detect = auto_detect;
  config.auto_config_url = std::move(script);
  config.proxy = WinHttpString::Text("manual:80");  // Never a reason to discover.
  return config;
}

AutoProxyOptions Script(std::string url) {
  return {platform::kAutoProxyConfigUrl, 0, std::move(url), true};
}

const AutoProxyOptions kDetection{platform::kAutoProxyAutoDetect, platform::kAutoDetectDhcpAndDnsA,
                                  std::nullopt, true};

// Both the proxy lookup and the PAC status probe take their options from here.
TEST(DiscoveryOptions, ScriptFirstThenDetectionElseNothing) {
  const WinHttpString unconvertible{true, std::nullopt};
  const struct {
    const char* label;
    IeProxyConfig config;
    std::optional<AutoProxyOptions> expected;
  } rows[] = {
      {"neither", Config(false, WinHttpString::Null()), std::nullopt},
      {"detection", Config(true, WinHttpString::Null()), kDetection},
      {"script", Config(false, WinHttpString::Text("http://127.0.0.1/p.pac")),
       Script("http://127.0.0.1/p.pac")},
      {"script wins over detection", Config(true, WinHttpString::Text("http://h/p.pac")),
       Script("http://h/p.pac")},
      {"empty script address still names one", Config(true, WinHttpString::Text("")), Script("")},
      {"unconvertible script address, detection off", Config(false, unconvertible), std::nullopt},
      {"unconvertible script address does not fall back to detection", Config(true, unconvertible),
       std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    const std::optional<AutoProxyOptions> options = DiscoveryOptions(row.config);
    ASSERT_EQ(options.has_value(), row.expected.has_value());
    if (!options) continue;
    EXPECT_EQ(options->flags, row.expected->flags);
    EXPECT_EQ(options->auto_detect_flags, row.expected->auto_detect_flags);
    EXPECT_EQ(options->auto_config_url, row.expected->auto_config_url);
    EXPECT_EQ(options->auto_logon_if_challenged, row.expected->auto_logon_if_challenged);
  }
}

}  // namespace
}  // namespace norvo::qvlibrary::nodeproxyresolver
