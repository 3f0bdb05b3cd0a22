#include "proxy-discovery/localhost_exemption.h"

#include <string>
#include <vector>

#include "platform/fake/fake_platform_fixture.h"

namespace norvo::qvlibrary::nodeproxyresolver {
namespace {

using platform::kInternetSettingsKey;
using platform::fake::FakeRegistryKey;
using platform::fake::FakeRegistryValue;

class LocalhostExemptionTest : public FakePlatformTest {
 protected:
  void SetOverride(FakeRegistryValue value) {
    fake().registry.SetKey(kInternetSettingsKey,
                           FakeRegistryKey::Holding("ProxyOverride", std::move(value)));
  }
};

TEST_F(LocalhostExemptionTest, AnswersEachExceptionList) {
  const std::string exactly_512_with_marker_at_end = std::string(505, 'a') + "<local>";
  const struct {
    const char* label;
    std::string text;
    const char* expected;
  } rows[] = {
      {"marker among entries", std::string("*.corp;<local>\0", 15), "false"},
      {"marker alone", "<local>", "false"},
      {"marker in capitals", "<LOCAL>", "true"},
      {"marker inside a longer entry", "x<local>y", "false"},
      {"no marker", "*.corp;10.*", "true"},
      {"empty value", std::string(1, '\0'), "true"},
      {"marker after a NUL is not read", std::string("a\0<local>", 9), "true"},
      {"512 bytes without NUL, marker at the end", exactly_512_with_marker_at_end, "false"},
      {"513 bytes", std::string(506, 'a') + "<local>", "Error in RegQueryValueExA 234"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    SetOverride(FakeRegistryValue::Text(row.text));
    EXPECT_EQ(IsLocalhostProxied(caller), row.expected);
  }
}

TEST_F(LocalhostExemptionTest, ReportsRegistryFailuresWithTheirStatus) {
  EXPECT_EQ(IsLocalhostProxied(caller), "Error in RegOpenKeyEx 2");

  fake().registry.SetKey(kInternetSettingsKey, FakeRegistryKey::FailsToOpen(5));
  EXPECT_EQ(IsLocalhostProxied(caller), "Error in RegOpenKeyEx 5");

  fake().registry.SetKey(kInternetSettingsKey, FakeRegistryKey());
  EXPECT_EQ(IsLocalhostProxied(caller), "true");

  SetOverride(FakeRegistryValue::Text("<local>").QueriesFail(5));
  EXPECT_EQ(IsLocalhostProxied(caller), "Error in RegQueryValueExA 5");
  SetOverride(FakeRegistryValue::Text("<local>").QueriesFail(-1));
  EXPECT_EQ(IsLocalhostProxied(caller), "Error in RegQueryValueExA -1");

  fake().registry.SetOutOfMemory(true);
  EXPECT_EQ(IsLocalhostProxied(caller), "false");
}

TEST_F(LocalhostExemptionTest, ReadsIntoA512ByteBufferAndClosesTheKey) {
  SetOverride(FakeRegistryValue::Text("<local>"));
  IsLocalhostProxied(caller);
  EXPECT_EQ(fake().registry.TakeCalls(),
            (std::vector<std::string>{
                "RegOpenKeyExA Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings",
                "RegQueryValueExA ProxyOverride 512",
                "RegCloseKey",
            }));
}

}  // namespace
}  // namespace norvo::qvlibrary::nodeproxyresolver
