#include "proxy-discovery/proxy_answer.h"

#include <optional>
#include <string>
#include <vector>

#include "platform/fake/fake_platform_fixture.h"

namespace norvo::qvlibrary::nodeproxyresolver {
namespace {

using platform::IeProxyConfig;
using platform::ProxyEntry;
using platform::ProxyKind;
using platform::WinHttpString;
using platform::fake::WinHttpCall;
using platform::fake::WinHttpScript;
using Entries = std::vector<std::string>;

IeProxyConfig Manual(const std::string& proxy, const char* bypass = nullptr) {
  IeProxyConfig config;
  config.proxy = WinHttpString::Text(proxy);
  if (bypass != nullptr) {
    config.proxy_bypass = WinHttpString::Text(bypass);
  }
  return config;
}

IeProxyConfig WithScript(IeProxyConfig config) {
  config.auto_config_url = WinHttpString::Text("http://127.0.0.1/proxy.pac");
  return config;
}

struct Row {
  const char* label;
  WinHttpScript script;
  std::string url;
  Entries expected;
  std::optional<std::string> bypass;
};

class ProxyAnswerTest : public FakePlatformTest {};

TEST_F(ProxyAnswerTest, AnswersEachSourceAndFallsBackOnEachFailure) {
  const IeProxyConfig scripted = WithScript(Manual("http=m1:80;https=m2:443", "<local>"));
  IeProxyConfig detecting = Manual("m0:3128", "*.corp");
  detecting.auto_detect = true;
  IeProxyConfig unconvertible_manual;
  unconvertible_manual.proxy = {true, std::nullopt};
  const std::vector<ProxyEntry> every_kind = {
      {ProxyKind::kProxy, "p1:8080"},    {ProxyKind::kHttps, "p2:443"},
      {ProxyKind::kSocks, "[::1]:1080"}, {ProxyKind::kDirect, ""},
      {ProxyKind::kProxy, "p3:80"},
  };

  const Row rows[] = {
      {"structured answer: every entry, its kind and order, DIRECT kept",
       WinHttpScript::Reads(scripted)
           .AnswersStructured(every_kind)
           .Discovers(WinHttpString::Text("ignored:1")),
       "https://h/",
       {"PROXY p1:8080", "HTTPS p2:443", "SOCKS [::1]:1080", "DIRECT", "PROXY p3:80"},
       std::nullopt},
      {"structured answer without entries goes direct",
       WinHttpScript::Reads(scripted).AnswersStructured({}),
       "http://h/",
       {"DIRECT"},
       std::nullopt},
      {"structured call fails: the single text's servers, each a PROXY",
       WinHttpScript::Reads(scripted).Discovers(WinHttpString::Text("p1:80; p2:80 ;p3:80")),
       "http://h/",
       {"PROXY p1:80", "PROXY p2:80", "PROXY p3:80"},
       std::nullopt},
      {"structured call fails, the single text says direct",
       WinHttpScript::Reads(scripted).Discovers(WinHttpString::Null()),
       "http://h/",
       {"DIRECT"},
       std::nullopt},
      {"both discoveries fail: the manual entry for the scheme, with its bypass list",
       WinHttpScript::Reads(scripted),
       "https://h/",
       {"PROXY m2:443"},
       "<local>"},
      {"single text does not convert: manual",
       WinHttpScript::Reads(scripted).Discovers(WinHttpString{true, std::nullopt}),
       "http://h/",
       {"PROXY m1:80"},
       "<local>"},
      {"fallback session not opened: manual",
       WinHttpScript::Reads(scripted).Discovers(WinHttpString::Text("p1:80")).FailsToOpen(),
       "http://h/",
       {"PROXY m1:80"},
       "<local>"},
      {"automatic detection fails: manual default entry",
       WinHttpScript::Reads(detecting),
       "ftp://h/",
       {"PROXY m0:3128"},
       "*.corp"},
      {"an https= entry is a PROXY for https URLs",
       WinHttpScript::Reads(Manual("https=m2:443")),
       "https://h/",
       {"PROXY m2:443"},
       ""},
      {"the scheme's entry before the SOCKS server",
       WinHttpScript::Reads(Manual("socks=s:1080;http=m1:80")),
       "http://h/",
       {"PROXY m1:80"},
       ""},
      {"the default entry before the SOCKS server",
       WinHttpScript::Reads(Manual("socks=s:1080;m0:3128")),
       "https://h/",
       {"PROXY m0:3128"},
       ""},
      {"the SOCKS server serves a scheme without an entry",
       WinHttpScript::Reads(Manual("socks=s:1080;http=m1:80", "<local>")),
       "https://h/",
       {"SOCKS s:1080"},
       "<local>"},
      {"no entry for the scheme goes direct",
       WinHttpScript::Reads(Manual("http=m1:80")),
       "https://h/",
       {"DIRECT"},
       ""},
      {"no manual proxy goes direct",
       WinHttpScript::Reads(IeProxyConfig{}),
       "http://h/",
       {"DIRECT"},
       ""},
      {"manual list that does not convert goes direct",
       WinHttpScript::Reads(unconvertible_manual),
       "http://h/",
       {"DIRECT"},
       ""},
      {"configuration unreadable goes direct",
       WinHttpScript::ConfigUnreadable(),
       "http://h/",
       {"DIRECT"},
       std::nullopt},
      {"out of memory in the structured call goes direct",
       WinHttpScript::Reads(scripted)
           .AnswersStructured(every_kind)
           .RunsOutOfMemoryIn(WinHttpCall::kGetProxyResult),
       "http://h/",
       {"DIRECT"},
       std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    fake().winhttp.SetScript(row.script);
    const ProxyAnswer answer = ResolveProxyAnswer(caller, row.url);
    EXPECT_EQ(answer.entries, row.expected);
    EXPECT_EQ(answer.bypass, row.bypass);
    EXPECT_EQ(answer.bypass_syntax, platform::BypassSyntax::kProxyOverride);
    EXPECT_EQ(fake().winhttp.OpenSessions(), 0);
  }
}

TEST_F(ProxyAnswerTest, AsksTheStructuredDiscoveryFirstAndTheSingleTextOnlyWhenItFails) {
  IeProxyConfig config = WithScript(Manual("m0:80"));
  fake().winhttp.SetScript(
      WinHttpScript::Reads(config).AnswersStructured({{ProxyKind::kProxy, "p:1"}}));
  ResolveProxyAnswer(caller, "http://h/");
  EXPECT_EQ(fake().winhttp.TakeCalls(), (std::vector<std::string>{
                                            "WinHttpGetIEProxyConfigForCurrentUser",
                                            "WinHttpGetProxyResult http://h/ flags=2 detect=0 "
                                            "script=http://127.0.0.1/proxy.pac logon=1",
                                        }));

  config.auto_config_url = WinHttpString::Null();
  config.auto_detect = true;
  fake().winhttp.SetScript(WinHttpScript::Reads(config).Discovers(WinHttpString::Text("p:1")));
  ResolveProxyAnswer(caller, "http://h/");
  EXPECT_EQ(fake().winhttp.TakeCalls(),
            (std::vector<std::string>{
                "WinHttpGetIEProxyConfigForCurrentUser",
                "WinHttpGetProxyResult http://h/ flags=1 detect=3 script=<null> logon=1",
                "WinHttpOpen WinHTTP AutoProxy QV Libraries/1.0 bypass=<null>",
                "WinHttpGetProxyForUrl http://h/ flags=1 detect=3 script=<null> logon=1",
                "WinHttpCloseHandle",
            }));
}

}  // namespace
}  // namespace norvo::qvlibrary::nodeproxyresolver
