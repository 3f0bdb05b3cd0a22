#include "locale/locale_table.h"

#include <gtest/gtest.h>

#include <string>

namespace norvo::qvlibrary::nodeproxyresolver {
namespace {

// Every primary language of the table with its default sub-language (1) for both identifiers,
// then the languages with a sub-language test and the fallbacks.
TEST(LocaleTableTest, MapsEveryPrimaryLanguage) {
  const char* const expected[] = {
      "en_US",                                                                 // 0x00
      "en_AE", "bg_BG", "en_US", "zh_TW", "cs_CZ", "da_DK", "de_DE", "el_GR",  // 0x01-0x08
      "en_US", "es_ES", "fi_FI", "fr_FR", "en_IL", "hu_HU", "en_US", "it_IT",  // 0x09-0x10
      "ja_JP", "ko_KR", "nl_NL", "nb_NO", "pl_PL", "pt_BR", "en_US", "ro_RO",  // 0x11-0x18
      "ru_RU", "hr_HR", "sk_SK", "en_US", "sv_SE", "en_US", "tr_TR", "en_US",  // 0x19-0x20
      "en_US", "uk_UA", "en_US", "sl_SI", "et_EE", "lv_LV", "lt_LT", "en_US",  // 0x21-0x28
  };
  for (uint16_t primary = 0; primary < std::size(expected); ++primary) {
    const uint16_t id = static_cast<uint16_t>((1 << 10) | primary);
    EXPECT_EQ(std::string(LocaleForLanguages(id, id)), expected[primary]) << std::hex << primary;
  }
}

TEST(LocaleTableTest, SubLanguageTestsAndFallbacks) {
  const struct {
    uint16_t id;
    const char* expected;
  } rows[] = {
      {0x0804, "zh_CN"}, {0x1004, "zh_CN"}, {0x0C04, "zh_TW"}, {0x0004, "zh_TW"}, {0x1401, "fr_MA"},
      {0x1801, "fr_MA"}, {0x1C01, "fr_MA"}, {0x0401, "en_AE"}, {0x2001, "en_AE"}, {0x0809, "en_GB"},
      {0x0C09, "en_US"}, {0x080A, "es_MX"}, {0x0C0A, "es_ES"}, {0x0C0C, "fr_CA"}, {0x100C, "fr_FR"},
      {0x0816, "pt_BR"}, {0x081A, "hr_HR"}, {0x141A, "hr_HR"}, {0x040D, "en_IL"}, {0x0403, "en_US"},
      {0x041E, "en_US"}, {0x0439, "en_US"}, {0x03FF, "en_US"}, {0x0814, "nb_NO"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(std::string(LocaleForLanguages(row.id, row.id)), row.expected) << std::hex << row.id;
  }
}

TEST(LocaleTableTest, UserDefaultDecidesTheRegionOnlyForTheSameLanguage) {
  EXPECT_STREQ(LocaleForLanguages(0x0409, 0x0809), "en_GB");
  EXPECT_STREQ(LocaleForLanguages(0x0809, 0x0409), "en_US");
  EXPECT_STREQ(LocaleForLanguages(0x0809, 0x0407), "en_GB");
  EXPECT_STREQ(LocaleForLanguages(0x0409, 0x0407), "en_US");
  EXPECT_STREQ(LocaleForLanguages(0x040C, 0x0C0C), "fr_CA");
  EXPECT_STREQ(LocaleForLanguages(0x0C0C, 0x0409), "fr_CA");
  EXPECT_STREQ(LocaleForLanguages(0x0407, 0x0809), "de_DE");
}

}  // namespace
}  // namespace norvo::qvlibrary::nodeproxyresolver
