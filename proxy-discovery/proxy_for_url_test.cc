#include "proxy-discovery/proxy_for_url.h"

#include <optional>
#include <string>
#include <vector>

#include "platform/fake/fake_platform_fixture.h"

namespace norvo::qvlibrary::nodeproxyresolver {
namespace {

using platform::IeProxyConfig;
using platform::WinHttpString;
using platform::fake::WinHttpCall;
using platform::fake::WinHttpScript;

IeProxyConfig Manual(const std::string& proxy) {
  IeProxyConfig config;
  config.proxy = WinHttpString::Text(proxy);
  return config;
}

IeProxyConfig WithScript(IeProxyConfig config) {
  config.auto_config_url = WinHttpString::Text("http://127.0.0.1/proxy.pac");
  return config;
}

constexpr auto Reads = WinHttpScript::Reads;

struct Row {
  const char* label;
  WinHttpScript script;
  std::string url;
  std::string expected;
};

class ProxyForUrlTest : public FakePlatformTest {};

TEST_F(ProxyForUrlTest, AnswersEachConfigurationAndOutcome) {
  IeProxyConfig detect_with_manual = Manual("p9:80");
  detect_with_manual.auto_detect = true;
  IeProxyConfig unconvertible_manual;
  unconvertible_manual.proxy = {true, std::nullopt};

  const Row rows[] = {
      {"nothing set", WinHttpScript(), "http://h/", "http://h/"},
      {"manual bare server, any scheme", Reads(Manual("p1:8080")), "ftp://h/", "p1:8080"},
      {"manual per scheme", Reads(Manual("http=p1:80;https=p2:443")), "https://h/", "p2:443"},
      {"manual without the URL's scheme", Reads(Manual("http=p1:80")), "ftp://h/", "ftp://h/"},
      {"manual keys folded", Reads(Manual("HTTP=p1:80")), "http://h/", "p1:80"},
      {"URL scheme in capitals needs a default", Reads(Manual("http=p1:80")), "HTTP://h/",
       "HTTP://h/"},
      {"script list, first server wins",
       Reads(WithScript(Manual("p9:80"))).Discovers(WinHttpString::Text("p1:80;p2:80")),
       "http://h/", "p1:80"},
      {"script sends direct, manual applies",
       Reads(WithScript(Manual("p9:80"))).Discovers(WinHttpString::Null()), "http://h/", "p9:80"},
      {"script sends direct, no manual proxy",
       Reads(WithScript({})).Discovers(WinHttpString::Null()), "http://h/", "http://h/"},
      {"script list without the URL's scheme falls to manual",
       Reads(WithScript(Manual("p9:80"))).Discovers(WinHttpString::Text("ftp=p1:21")), "http://h/",
       "p9:80"},
      {"script gives an empty list",
       Reads(WithScript(Manual("p9:80"))).Discovers(WinHttpString::Text("")), "http://h/", ""},
      {"script list that does not convert falls to manual",
       Reads(WithScript(Manual("p9:80"))).Discovers(WinHttpString{true, std::nullopt}), "http://h/",
       "p9:80"},
      {"manual list that does not convert", Reads(unconvertible_manual), "http://h/", "http://h/"},
      {"automatic detection fails, manual applies", Reads(detect_with_manual), "http://h/",
       "p9:80"},
      {"configuration unreadable", WinHttpScript::ConfigUnreadable(), "http://h/", "http://h/"},
      {"session not opened",
       Reads(WithScript(Manual("p9:80"))).FailsToOpen().Discovers(WinHttpString::Text("p1:80")),
       "http://h/", "http://h/"},
      {"empty URL without a default entry", Reads(Manual("http=p1:80")), "", ""},
      {"empty URL with a default entry", Reads(Manual("http=p1:80;p0:3128")), "", "p0:3128"},
      {"out of memory in discovery",
       Reads(WithScript(Manual("p9:80")))
           .Discovers(WinHttpString::Text("p1:80"))
           .RunsOutOfMemoryIn(WinHttpCall::kGetProxyForUrl),
       "http://h/", "http://h/"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    fake().winhttp.SetScript(row.script);
    EXPECT_EQ(ResolveProxyForUrl(caller, row.url), row.expected);
    EXPECT_EQ(fake().winhttp.OpenSessions(), 0);
  }
}

TEST_F(ProxyForUrlTest, ReadsConfigurationThenOpensWithItsBypassThenDiscovers) {
  IeProxyConfig config = WithScript(Manual("p9:80"));
  config.auto_detect = true;  // not used: the script address wins
  config.proxy_bypass = WinHttpString::Text("<local>;*.corp");
  fake().winhttp.SetScript(Reads(config).Discovers(WinHttpString::Text("p1:80")));

  EXPECT_EQ(ResolveProxyForUrl(caller, "http://h/"), "p1:80");
  EXPECT_EQ(fake().winhttp.TakeCalls(),
            (std::vector<std::string>{
                "WinHttpGetIEProxyConfigForCurrentUser",
                "WinHttpOpen WinHTTP AutoProxy QV Libraries/1.0 bypass=<local>;*.corp",
                "WinHttpGetProxyForUrl http://h/ flags=2 detect=0 "
                "script=http://127.0.0.1/proxy.pac logon=1",
                "WinHttpCloseHandle",
            }));
}

TEST_F(ProxyForUrlTest, AutomaticDetectionUsesDhcpAndDnsAndNoSessionWithoutConfiguration) {
  IeProxyConfig detect;
  detect.auto_detect = true;
  fake().winhttp.SetScript(Reads(detect));
  EXPECT_EQ(ResolveProxyForUrl(caller, "http://h/"), "http://h/");
  EXPECT_EQ(fake().winhttp.TakeCalls(),
            (std::vector<std::string>{
                "WinHttpGetIEProxyConfigForCurrentUser",
                "WinHttpOpen WinHTTP AutoProxy QV Libraries/1.0 bypass=<null>",
                "WinHttpGetProxyForUrl http://h/ flags=1 detect=3 script=<null> logon=1",
                "WinHttpCloseHandle",
            }));

  fake().winhttp.SetScript(WinHttpScript::ConfigUnreadable());
  ResolveProxyForUrl(caller, "http://h/");
  EXPECT_EQ(fake().winhttp.TakeCalls(),
            std::vector<std::string>{"WinHttpGetIEProxyConfigForCurrentUser"});
}

}  // namespace
}  // namespace norvo::qvlibrary::nodeproxyresolver
