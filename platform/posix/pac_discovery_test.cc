#include "platform/posix/pac_discovery.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace norvo::qvlibrary::nodeproxyresolver::platform::posix {
namespace {

TEST(PacDiscoveryTest, TheHostAScriptIsGiven) {
  const struct {
    const char* url;
    std::optional<std::string> host;
  } rows[] = {
      {"http://Example.COM/path?q#f", "example.com"},
      {"https://user:pw@host:8443/", "host"},
      {"http://a@b@host/", "host"},
      {"http://[::1]:8080/", "::1"},
      {"ws://host?x", "host"},
      {"http://[::1/", std::nullopt},
      {"http:///path", std::nullopt},
      {"://host/", std::nullopt},
      {"host/path", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(HostOfUrl(row.url), row.host) << row.url;
  }
}

TEST(PacDiscoveryTest, TheUrlAScriptIsGivenHoldsNoCredentials) {
  EXPECT_EQ(UrlForScript("https://user:pw@host:1/p?q@r"), "https://host:1/p?q@r");
  EXPECT_EQ(UrlForScript("http://a@b@host/"), "http://host/");
  EXPECT_EQ(UrlForScript("http://host/p@q"), "http://host/p@q");
  EXPECT_EQ(UrlForScript("nothing"), "nothing");
}

TEST(PacDiscoveryTest, TheSingleListHoldsTheHttpProxies) {
  const auto list = [](std::vector<ProxyEntry> entries) {
    const WinHttpString text = ProxyListOfEntries(entries);
    return text.present ? text.utf8 : std::nullopt;
  };
  EXPECT_EQ(list({{ProxyKind::kProxy, "a:1"}, {ProxyKind::kProxy, "b:2"}, {}}), "a:1;b:2");
  EXPECT_EQ(list({{ProxyKind::kSocks5, "s:1"}, {ProxyKind::kProxy, "p:3"}}), "p:3");
  EXPECT_EQ(list({{}}), std::nullopt);
  EXPECT_EQ(list({{ProxyKind::kHttps, "h:443"}, {ProxyKind::kSocks, "s:1"}}), std::nullopt);
}

// Scripts served from a table, run by the engine; WPAD finds the names `resolving` lists.
class PacDiscoveryFixture : public ::testing::Test {
 protected:
  PacDiscovery discovery_{
      [this](const std::string& url) {
        const auto found = scripts_.find(url);
        return found == scripts_.end() ? PacFetchResult::Failed("404")
                                       : PacFetchResult{found->second, "", std::nullopt};
      },
      WpadResolver{[] { return std::vector<std::string>{"wpad.corp.example"}; },
                   [this](const std::vector<std::string>& names) {
                     std::vector<LookupAnswer> answers;
                     for (const std::string& name : names) {
                       answers.push_back({wpad_resolves_ ? LookupAnswer::Status::kFound
                                                         : LookupAnswer::Status::kMissing,
                                          name,
                                          {}});
                     }
                     return answers;
                   }}};

  static AutoProxyOptions ConfigUrl(std::string url) {
    AutoProxyOptions options;
    options.flags = kAutoProxyConfigUrl;
    options.auto_config_url = std::move(url);
    return options;
  }
  static AutoProxyOptions AutoDetect() {
    AutoProxyOptions options;
    options.flags = kAutoProxyAutoDetect;
    options.auto_detect_flags = kAutoDetectDhcpAndDnsA;
    return options;
  }

  std::map<std::string, std::string> scripts_{
      {"http://h/good.pac",
       "function FindProxyForURL(url, host) {"
       "  return host == 'direct.example' ? 'DIRECT' : 'PROXY p:1; SOCKS5 s:2; DIRECT'; }"},
      {"http://h/url.pac",
       "function FindProxyForURL(url) {"
       "  return url == 'http://a.example/p' ? 'PROXY clean:1' : 'PROXY seen:1'; }"},
      {"http://h/throws.pac", "function FindProxyForURL() { throw 1; }"},
      {"http://h/loops.pac", "function FindProxyForURL() { for (;;) {} }"},
      {"http://h/junk.pac", "function FindProxyForURL() { return 'NONSENSE x'; }"},
      {"http://h/number.pac", "function FindProxyForURL() { return 5; }"},
      {"http://h/syntax.pac", "function FindProxyForURL( {"},
      {"http://wpad.corp.example/wpad.dat", "function FindProxyForURL() { return 'PROXY w:8'; }"},
  };
  bool wpad_resolves_ = false;
};

TEST_F(PacDiscoveryFixture, EntriesOrTheErrorWinHttpGives) {
  const std::vector<ProxyEntry> good = {
      {ProxyKind::kProxy, "p:1"}, {ProxyKind::kSocks5, "s:2"}, {ProxyKind::kDirect, ""}};
  const struct {
    const char* label;
    std::string url;
    AutoProxyOptions options;
    std::optional<std::vector<ProxyEntry>> entries;
    uint32_t error;
  } rows[] = {
      {"a script's answer", "http://a.example/", ConfigUrl("http://h/good.pac"), good, 0},
      {"its DIRECT", "http://direct.example/", ConfigUrl("http://h/good.pac"),
       std::vector<ProxyEntry>{{}}, 0},
      {"the URL without credentials", "http://u:pw@a.example/p", ConfigUrl("http://h/url.pac"),
       std::vector<ProxyEntry>{{ProxyKind::kProxy, "clean:1"}}, 0},
      {"a script that cannot be had", "http://a/", ConfigUrl("http://h/none.pac"), std::nullopt,
       kErrorWinHttpUnableToDownloadScript},
      {"one that does not compile", "http://a/", ConfigUrl("http://h/syntax.pac"), std::nullopt,
       kErrorWinHttpBadAutoProxyScript},
      {"one that throws", "http://a/", ConfigUrl("http://h/throws.pac"), std::nullopt,
       kErrorWinHttpBadAutoProxyScript},
      {"one that loops", "http://a/", ConfigUrl("http://h/loops.pac"), std::nullopt,
       kErrorWinHttpBadAutoProxyScript},
      {"one that answers junk", "http://a/", ConfigUrl("http://h/junk.pac"), std::nullopt,
       kErrorWinHttpBadAutoProxyScript},
      {"one that answers a number", "http://a/", ConfigUrl("http://h/number.pac"), std::nullopt,
       kErrorWinHttpBadAutoProxyScript},
      {"a URL without a host", "nothing", ConfigUrl("http://h/good.pac"), std::nullopt,
       kErrorWinHttpInvalidUrl},
      {"detection that finds nothing", "http://a/", AutoDetect(), std::nullopt,
       kErrorWinHttpAutodetectionFailed},
      {"no way asked for", "http://a/", AutoProxyOptions{}, std::nullopt, kErrorInvalidParameter},
  };
  for (const auto& row : rows) {
    const PacAnswer answer = discovery_.Discover(row.url, row.options);
    EXPECT_EQ(answer.entries, row.entries) << row.label;
    EXPECT_EQ(answer.error, row.error) << row.label;
  }
}

TEST_F(PacDiscoveryFixture, DetectionLooksAgainOnlyWhenTheNetworkChanges) {
  EXPECT_EQ(discovery_.Discover("http://a/", AutoDetect()).error, kErrorWinHttpAutodetectionFailed);
  wpad_resolves_ = true;
  EXPECT_EQ(discovery_.Discover("http://a/", AutoDetect()).error, kErrorWinHttpAutodetectionFailed);
  discovery_.OnSettingsChanged();
  EXPECT_EQ(discovery_.Discover("http://a/", AutoDetect()).error, kErrorWinHttpAutodetectionFailed);
  discovery_.OnNetworkChanged();
  const PacAnswer found = discovery_.Discover("http://a/", AutoDetect());
  EXPECT_EQ(found.entries, (std::vector<ProxyEntry>{{ProxyKind::kProxy, "w:8"}}));
}

}  // namespace
}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::posix
