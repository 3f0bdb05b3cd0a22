#include "platform/posix/kioslaverc.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace norvo::qvlibrary::nodeproxyresolver::platform::posix {
namespace {

std::optional<std::string> Text(const WinHttpString& text) { return text.utf8; }

TEST(KioslavercTest, ReadsTheProxyGroupAsKConfigWritesIt) {
  const KdeProxySettings settings = ParseKioslaverc(
      "[Other]\nProxyType=3\nhttpProxy=other:1\n"
      "# a comment\n"
      "[Proxy Settings]\r\n"
      "  ProxyType = 1 \r\n"
      "httpProxy=http://first:1\n"
      "httpProxy=http://h 8080\n"
      "httpsProxy[$e]=s:443\n"
      "ftpProxy[de]=localized:21\n"
      "socksProxy=socks://k\\s1080\n"
      "Proxy Config Script=http://pac/x.pac\n"
      "NoProxyFor=.kde.org,localhost\n"
      "ReversedException=true\n"
      "not a key line\n"
      "[Later]\nftpProxy=later:21\n");
  EXPECT_EQ(settings.type, KdeProxyType::kManual);
  EXPECT_EQ(settings.http_proxy, "http://h 8080");
  EXPECT_EQ(settings.https_proxy, "s:443");
  EXPECT_EQ(settings.ftp_proxy, "");
  EXPECT_EQ(settings.socks_proxy, "socks://k 1080");
  EXPECT_EQ(settings.script_url, "http://pac/x.pac");
  EXPECT_EQ(settings.no_proxy_for, ".kde.org,localhost");
  EXPECT_TRUE(settings.reversed_exception);
}

TEST(KioslavercTest, UnknownProxyTypesReadAsNone) {
  for (const char* value : {"5", "-1", "", "one", "11"}) {
    SCOPED_TRACE(value);
    const std::string text = std::string("[Proxy Settings]\nProxyType=") + value + "\n";
    EXPECT_EQ(ParseKioslaverc(text).type, KdeProxyType::kNone);
  }
}

TEST(KioslavercTest, EachProxyTypeBecomesItsConfiguration) {
  KdeProxySettings settings;
  settings.http_proxy = "http://h:3128";
  settings.https_proxy = "s 443";
  settings.ftp_proxy = "ftp://user:pw@f:21/path";
  settings.socks_proxy = "socks://k 1080";
  settings.script_url = " http://pac/x.pac ";
  settings.no_proxy_for = "localhost,.corp";
  const struct {
    KdeProxyType type;
    bool auto_detect;
    std::optional<std::string> script;
    std::optional<std::string> proxy;
    std::optional<std::string> bypass;
  } rows[] = {
      {KdeProxyType::kNone, false, std::nullopt, std::nullopt, std::nullopt},
      {KdeProxyType::kManual, false, std::nullopt, "http=h:3128;https=s:443;ftp=f:21;socks=k:1080",
       "localhost,.corp"},
      {KdeProxyType::kPacUrl, false, "http://pac/x.pac", std::nullopt, std::nullopt},
      {KdeProxyType::kAutoDetect, true, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(static_cast<int>(row.type));
    settings.type = row.type;
    const IeProxyConfig config = KdeProxyConfig(settings, {});
    EXPECT_EQ(config.source, SettingsSource::kKde);
    EXPECT_EQ(config.auto_detect, row.auto_detect);
    EXPECT_EQ(Text(config.auto_config_url), row.script);
    EXPECT_EQ(Text(config.proxy), row.proxy);
    EXPECT_EQ(Text(config.proxy_bypass), row.bypass);
  }
}

TEST(KioslavercTest, ProxyValuesInBothFormsAndOnesThatNameNoServer) {
  const struct {
    const char* value;
    std::optional<std::string> proxy;
  } rows[] = {
      {"http://h:8080", "http=h:8080"},
      {"http://h:8080/", "http=h:8080"},
      {"h 8080", "http=h:8080"},
      {"http://h 8080", "http=h:8080"},
      {"http://[::1] 8080", "http=[::1]:8080"},
      {"h", "http=h"},
      {"", std::nullopt},
      {"h port", std::nullopt},
      {"a;b:1", std::nullopt},
      {"http=x:1", std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.value);
    KdeProxySettings settings;
    settings.type = KdeProxyType::kManual;
    settings.http_proxy = row.value;
    EXPECT_EQ(Text(KdeProxyConfig(settings, {}).proxy), row.proxy);
  }
}

TEST(KioslavercTest, EnvironmentTypeReadsTheVariablesTheValuesName) {
  KdeProxySettings settings;
  settings.type = KdeProxyType::kEnvironment;
  settings.http_proxy = "MY_HTTP";
  settings.https_proxy = "UNSET";
  settings.no_proxy_for = "MY_NO_PROXY";
  const CallerContext caller{{{"MY_HTTP", "http://e:3128"}, {"MY_NO_PROXY", "intranet"}}};
  const IeProxyConfig config = KdeProxyConfig(settings, caller);
  EXPECT_EQ(Text(config.proxy), "http=e:3128");
  EXPECT_EQ(Text(config.proxy_bypass), "intranet");
}

TEST(KioslavercTest, ReversedExceptionTurnsTheBypassListRound) {
  KdeProxySettings settings;
  settings.type = KdeProxyType::kManual;
  settings.http_proxy = "h 1";
  EXPECT_EQ(KdeProxyConfig(settings, {}).bypass_syntax, BypassSyntax::kNoProxyFor);
  settings.reversed_exception = true;
  EXPECT_EQ(KdeProxyConfig(settings, {}).bypass_syntax, BypassSyntax::kProxyFor);
}

}  // namespace
}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::posix
