#include "locale/os_locale.h"

#include <string>
#include <vector>

#include "platform/fake/fake_platform_fixture.h"

namespace norvo::qvlibrary::nodeproxyresolver {
namespace {

using platform::fake::FakeRegistryKey;
using platform::fake::FakeRegistryValue;

class OsLocaleTest : public FakePlatformTest {
 protected:
  void SetPreference(FakeRegistryValue value) {
    fake().registry.SetKey(kLanguagePreferenceKey,
                           FakeRegistryKey::Holding(kLanguagePreferenceValue, std::move(value)));
  }
};

TEST_F(OsLocaleTest, StoredPreferenceWinsUnchangedElseTheLanguageTable) {
  fake().language.Set(0x0407, 0x0407);
  const struct {
    const char* label;
    FakeRegistryValue value;
    std::string expected;
  } rows[] = {
      {"a locale name", FakeRegistryValue::Text(std::string("ja_JP\0", 6)), "ja_JP"},
      {"any text", FakeRegistryValue::Text(std::string("xx\0", 3)), "xx"},
      {"no NUL: all bytes, nothing beyond", FakeRegistryValue::Text("longer than five"),
       "longer than five"},
      {"text up to the first NUL", FakeRegistryValue::Text(std::string("ab\0cd", 5)), "ab"},
      {"a single NUL", FakeRegistryValue::Text(std::string(1, '\0')), "de_DE"},
      {"size 0", FakeRegistryValue::Text(""), "de_DE"},
      {"query fails", FakeRegistryValue::Text("ja_JP").QueriesFail(5), "de_DE"},
      {"value grew after its size was asked", FakeRegistryValue::Text("ja_JP").ReportsSize(3),
       "de_DE"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    SetPreference(row.value);
    EXPECT_EQ(ResolveOSLocale(caller), row.expected);
  }
}

TEST_F(OsLocaleTest, MissingKeyOrValueFallsToTheLanguagePair) {
  fake().language.Set(0x0409, 0x0809);
  EXPECT_EQ(ResolveOSLocale(caller), "en_GB");
  fake().registry.SetKey(kLanguagePreferenceKey, FakeRegistryKey());
  EXPECT_EQ(ResolveOSLocale(caller), "en_GB");
  fake().registry.SetKey(kLanguagePreferenceKey, FakeRegistryKey::FailsToOpen(5));
  EXPECT_EQ(ResolveOSLocale(caller), "en_GB");
}

TEST_F(OsLocaleTest, AsksTheSizeThenReadsExactlyThatManyBytes) {
  SetPreference(FakeRegistryValue::Text(std::string("fr_CA\0", 6)));
  EXPECT_EQ(ResolveOSLocale(caller), "fr_CA");
  EXPECT_EQ(fake().registry.TakeCalls(), (std::vector<std::string>{
                                             "RegOpenKeyExA Software\\Norvo\\KEMRO",
                                             "RegQueryValueExA QVLangPref size",
                                             "RegQueryValueExA QVLangPref 6",
                                             "RegCloseKey",
                                         }));
}

TEST_F(OsLocaleTest, OutOfMemoryAnswersEnglishUnitedStates) {
  fake().language.Set(0x0407, 0x0407);
  fake().registry.SetOutOfMemory(true);
  EXPECT_EQ(ResolveOSLocale(caller), "en_US");
}

}  // namespace
}  // namespace norvo::qvlibrary::nodeproxyresolver
