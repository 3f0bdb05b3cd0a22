#include "platform/posix/gnome_proxy_settings.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace norvo::qvlibrary::nodeproxyresolver::platform::posix {
namespace {

// The rows GLib's own GNOME resolver answers alike (test/linux/gnome-settings.test.js asks it).
TEST(GnomeProxySettingsTest, ManualModeBecomesTheRuleList) {
  const GnomeProxyServer none;
  const GnomeProxyServer http{"hp", 3128};
  const GnomeProxyServer https{"sp", 443};
  const GnomeProxyServer ftp{"fp", 21};
  const GnomeProxyServer socks{"kp", 1080};
  const GnomeProxyServer ipv6{"::1", 8080};
  const GnomeProxyServer not_a_server{"a;b", 1};
  const struct {
    const char* label;
    bool same;
    const GnomeProxyServer *http, *https, *ftp, *socks;
    std::optional<std::string> rules;
  } rows[] = {
      {"nothing set", false, &none, &none, &none, &none, std::nullopt},
      {"https falls back to http", false, &http, &none, &none, &none, "http=hp:3128;https=hp:3128"},
      {"use-same-proxy makes http the default", true, &http, &none, &none, &none,
       "http=hp:3128;https=hp:3128;hp:3128"},
      {"socks serves the other schemes", true, &http, &none, &none, &socks,
       "http=hp:3128;https=hp:3128;socks=kp:1080"},
      {"each server its own", false, &http, &https, &ftp, &socks,
       "http=hp:3128;https=sp:443;ftp=fp:21;socks=kp:1080"},
      {"no http server", true, &none, &https, &none, &none, "https=sp:443"},
      {"IPv6 host in brackets", false, &ipv6, &none, &none, &none,
       "http=[::1]:8080;https=[::1]:8080"},
      {"a host that is no server", false, &not_a_server, &none, &none, &none, std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    GnomeProxySettings settings;
    settings.mode = "manual";
    settings.use_same_proxy = row.same;
    settings.http = *row.http;
    settings.https = *row.https;
    settings.ftp = *row.ftp;
    settings.socks = *row.socks;
    settings.ignore_hosts = {"localhost", "127.0.0.0/8"};
    const IeProxyConfig config = GnomeProxyConfig(settings);
    EXPECT_EQ(config.source, SettingsSource::kGnome);
    EXPECT_EQ(config.proxy.utf8, row.rules);
    EXPECT_EQ(config.proxy_bypass.utf8, "localhost,127.0.0.0/8");
    EXPECT_EQ(config.bypass_syntax, BypassSyntax::kIgnoreHosts);
    EXPECT_FALSE(config.auto_detect);
    EXPECT_FALSE(config.auto_config_url.present);
  }
}

TEST(GnomeProxySettingsTest, AutoModeIsThePacUrlOrAutomaticDetection) {
  GnomeProxySettings settings;
  settings.mode = "auto";
  settings.http = {"hp", 3128};  // kept by GNOME, not used in this mode
  IeProxyConfig config = GnomeProxyConfig(settings);
  EXPECT_TRUE(config.auto_detect);
  EXPECT_FALSE(config.auto_config_url.present);
  EXPECT_FALSE(config.proxy.present);

  settings.autoconfig_url = "http://pac/proxy.pac";
  config = GnomeProxyConfig(settings);
  EXPECT_FALSE(config.auto_detect);
  EXPECT_EQ(config.auto_config_url.utf8, "http://pac/proxy.pac");
}

TEST(GnomeProxySettingsTest, OtherModesAreNoProxy) {
  for (const char* mode : {"none", "", "Manual"}) {
    SCOPED_TRACE(mode);
    GnomeProxySettings settings;
    settings.mode = mode;
    settings.http = {"hp", 3128};
    settings.ignore_hosts = {"localhost"};
    const IeProxyConfig config = GnomeProxyConfig(settings);
    EXPECT_EQ(config.source, SettingsSource::kGnome);
    EXPECT_FALSE(config.proxy.present);
    EXPECT_FALSE(config.proxy_bypass.present);
    EXPECT_FALSE(config.auto_detect);
    EXPECT_FALSE(config.auto_config_url.present);
  }
}

}  // namespace
}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::posix
