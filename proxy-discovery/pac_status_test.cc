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

// A script that names no discovery fails it.
constexpr auto Reads = WinHttpScript::Reads;

IeProxyConfig Configured(bool auto_detect, bool script, const char* manual = nullptr) {
  IeProxyConfig config;
  config.auto_detect = auto_detect;
  if (script) config.auto_config_url = WinHttpString::Text("http://127.0.0.1/proxy.pac");
  if (manual != nullptr) config.proxy = WinHttpString::Text(manual);
  return config;
}

class PacStatusTest : public FakePlatformTest {};

TEST_F(PacStatusTest, AnswersEachSettingAndOutcome) {
  const struct {
    const char* label;
    WinHttpScript script;
    const char* expected;
  } rows[] = {
      {"neither script nor detection", Reads(Configured(false, false)), "noPacFile"},
      {"manual proxy only",
       Reads(Configured(false, false, "p1:80")).Discovers(WinHttpString::Text("p")), "noPacFile"},
      {"script sends direct", Reads(Configured(false, true)).Discovers(WinHttpString::Null()),
       "pacFileNoProxy"},
      {"script names a proxy",
       Reads(Configured(false, true)).Discovers(WinHttpString::Text("p1:80")), "proxied"},
      {"any non-null list counts",
       Reads(Configured(false, true)).Discovers(WinHttpString::Text("")), "proxied"},
      {"script call fails", Reads(Configured(false, true)), "noPacFile"},
      {"detection fails", Reads(Configured(true, false)), "noPacFile"},
      {"detection finds a proxy",
       Reads(Configured(true, false)).Discovers(WinHttpString::Text("p1:80")), "proxied"},
      {"configuration unreadable, detection succeeds",
       WinHttpScript::ConfigUnreadable().Discovers(WinHttpString::Null()), "pacFileNoProxy"},
      {"session not opened",
       Reads(Configured(false, true)).FailsToOpen().Discovers(WinHttpString::Text("p1:80")),
       "noPacFile"},
      {"out of memory", Reads(Configured(false, true)).RunsOutOfMemoryIn(WinHttpCall::kOpen),
       "error"},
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
  EXPECT_EQ(probe_calls(Reads(Configured(true, true)).Discovers(WinHttpString::Null())),
            (std::vector<std::string>{
                "WinHttpOpen WinHTTP AutoProxy QV Libraries/1.0 bypass=<null>",
                "WinHttpGetIEProxyConfigForCurrentUser",
                "WinHttpGetProxyForUrl http://127.0.0.1 flags=2 detect=0 "
                "script=http://127.0.0.1/proxy.pac logon=1",
                "WinHttpCloseHandle",
            }));
  EXPECT_EQ(probe_calls(WinHttpScript::ConfigUnreadable()),
            (std::vector<std::string>{
                "WinHttpOpen WinHTTP AutoProxy QV Libraries/1.0 bypass=<null>",
                "WinHttpGetIEProxyConfigForCurrentUser",
                "WinHttpGetProxyForUrl http://127.0.0.1 flags=1 detect=3 script=<null> logon=1",
                "WinHttpCloseHandle",
            }));
}

}  // namespace
}  // namespace norvo::qvlibrary::nodeproxyresolver
