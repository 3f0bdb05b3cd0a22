#include "locale/os_locale.h"

#include <string>
#include <vector>

#include "platform/fake/fake_platform_fixture.h"

namespace norvo::qvlibrary::nodeproxyresolver {
namespace {

using platform::fake::FakeRegistryValue;

class OsLocaleTest : public FakePlatformTest {
 protected:
  void SetPreference(FakeRegistryValue value) {
    fake().registry.SetKey(kLanguagePreferenceKey, {0, {{kLanguagePreferenceValue, value}}});
  }
};

TEST_F(OsLocaleTest, StoredPreferenceWinsUnchangedElseTheLanguageTable) {
  fake().language.Set(0x0407, 0x0407);
  const struct {
    const char* label;
    FakeRegistryValue value;
    std::string expected;
  } rows[] = {
      {"a locale name", {std::string("ja_JP\0", 6)}, "ja_JP"},
      {"any text", {std::string("xx\0", 3)}, "xx"},
      {"no NUL: all bytes, nothing beyond", {"longer than five"}, "longer than five"},
      {"text up to the first NUL", {std::string("ab\0cd", 5)}, "ab"},
      {"a single NUL", {std::string(1, '\0')}, "de_DE"},
      {"size 0", {""}, "de_DE"},
      {"query fails", {"ja_JP", 5}, "de_DE"},
      {"value grew after its size was asked", {"ja_JP", 0, 3}, "de_DE"},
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
  fake().registry.SetKey(kLanguagePreferenceKey, {});
  EXPECT_EQ(ResolveOSLocale(caller), "en_GB");
  fake().registry.SetKey(kLanguagePreferenceKey, {5, {}});
  EXPECT_EQ(ResolveOSLocale(caller), "en_GB");
}

TEST_F(OsLocaleTest, AsksTheSizeThenReadsExactlyThatManyBytes) {
  SetPreference({std::string("fr_CA\0", 6)});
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
