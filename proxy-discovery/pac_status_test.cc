#include "proxy-discovery/pac_status.h"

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

IeProxyConfig Configured(bool auto_detect, bool script, const char* manual = nullptr) {
  IeProxyConfig config;
  config.auto_detect = auto_detect;
  if (script) config.auto_config_url = WinHttpString::Text("http://127.0.0.1/proxy.pac");
  if (manual != nullptr) config.proxy = WinHttpString::Text(manual);
  return config;
}

class PacStatusTest : public FakePlatformTest {};

TEST_F(PacStatusTest, AnswersEachSettingAndOutcome) {
  const std::optional<WinHttpString> fails;
  const struct {
    const char* label;
    WinHttpScript script;
    const char* expected;
  } rows[] = {
      {"neither script nor detection", {Configured(false, false)}, "noPacFile"},
      {"manual proxy only",
       {Configured(false, false, "p1:80"), false, WinHttpString::Text("p")},
       "noPacFile"},
      {"script sends direct",
       {Configured(false, true), false, WinHttpString::Null()},
       "pacFileNoProxy"},
      {"script names a proxy",
       {Configured(false, true), false, WinHttpString::Text("p1:80")},
       "proxied"},
      {"any non-null list counts",
       {Configured(false, true), false, WinHttpString::Text("")},
       "proxied"},
      {"script call fails", {Configured(false, true), false, fails}, "noPacFile"},
      {"detection fails", {Configured(true, false), false, fails}, "noPacFile"},
      {"detection finds a proxy",
       {Configured(true, false), false, WinHttpString::Text("p1:80")},
       "proxied"},
      {"configuration unreadable, detection succeeds",
       {std::nullopt, false, WinHttpString::Null()},
       "pacFileNoProxy"},
      {"session not opened",
       {Configured(false, true), true, WinHttpString::Text("p1:80")},
       "noPacFile"},
      {"out of memory", {Configured(false, true), false, fails, WinHttpCall::kOpen}, "error"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    fake().winhttp.SetScript(row.script);
    EXPECT_EQ(ProbePacStatus(caller), row.expected);
  }
}

TEST_F(PacStatusTest, OpensBeforeReadingAndProbesTheLoopbackUrl) {
  const auto probe_calls = [&](WinHttpScript script) {
    fake().winhttp.SetScript(std::move(script));
    ProbePacStatus(caller);
    return fake().winhttp.TakeCalls();
  };
  EXPECT_EQ(probe_calls({Configured(true, true), false, WinHttpString::Null()}),
            (std::vector<std::string>{
                "WinHttpOpen WinHTTP AutoProxy QV Libraries/1.0 bypass=<null>",
                "WinHttpGetIEProxyConfigForCurrentUser",
                "WinHttpGetProxyForUrl http://127.0.0.1 flags=2 detect=0 "
                "script=http://127.0.0.1/proxy.pac logon=1",
                "WinHttpCloseHandle",
            }));
  EXPECT_EQ(probe_calls({std::nullopt}),
            (std::vector<std::string>{
                "WinHttpOpen WinHTTP AutoProxy QV Libraries/1.0 bypass=<null>",
                "WinHttpGetIEProxyConfigForCurrentUser",
                "WinHttpGetProxyForUrl http://127.0.0.1 flags=1 detect=3 script=<null> logon=1",
                "WinHttpCloseHandle",
            }));
}

}  // namespace
}  // namespace norvo::qvlibrary::nodeproxyresolver
