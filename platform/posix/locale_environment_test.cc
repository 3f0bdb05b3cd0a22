#include "platform/posix/locale_environment.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace norvo::qvlibrary::nodeproxyresolver::platform::posix {
namespace {

TEST(LocaleEnvironmentTest, LocaleNamesBecomeLanguageIdentifiers) {
  const struct {
    const char* name;
    uint16_t id;
  } rows[] = {
      {"", 0x0409},
      {"C", 0x0409},
      {"C.UTF-8", 0x0409},
      {"POSIX", 0x0409},
      {"en_US.UTF-8", 0x0409},
      {"en_GB", 0x0809},
      {"en_AU.utf8", 0x0C09},
      {"fr_CA.UTF-8", 0x0C0C},
      {"fr_FR@euro", 0x040C},
      {"de_DE.ISO-8859-15@euro", 0x0407},
      {"zh_CN.GB18030", 0x0804},
      {"zh_TW", 0x0404},
      {"zh_HK", 0x0C04},
      {"zh_SG", 0x1004},
      {"ar_DZ", 0x1401},
      {"ar_SA", 0x0401},
      {"es_MX", 0x080A},
      {"es_ES", 0x0C0A},
      {"pt_PT", 0x0816},
      {"pt_BR", 0x0416},
      {"sr_RS", 0x041A},
      {"nn_NO", 0x0414},
      {"he_IL", 0x040D},
      {"ja_JP.eucJP", 0x0411},
      {"en", 0x0009},
      {"en_XX", 0x0409},
      {"hi_IN", 0x0000},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(LanguageIdForLocale(row.name), row.id) << row.name;
  }
}

TEST(LocaleEnvironmentTest, DisplayAndDefaultLanguagesFollowTheirVariables) {
  const struct {
    std::map<std::string, std::string> environment;
    const char* display;
    const char* user_default;
  } rows[] = {
      {{}, "", ""},
      {{{"LANG", "de_DE"}}, "de_DE", "de_DE"},
      {{{"LANG", "de_DE"}, {"LC_MESSAGES", "en_GB"}, {"LC_CTYPE", "fr_CA"}}, "en_GB", "fr_CA"},
      {{{"LC_ALL", "ja_JP"}, {"LC_MESSAGES", "en_GB"}, {"LC_CTYPE", "fr_CA"}}, "ja_JP", "ja_JP"},
  };
  for (const auto& row : rows) {
    const CallerContext caller{row.environment};
    EXPECT_EQ(DisplayLocaleName(caller), row.display);
    EXPECT_EQ(DefaultLocaleName(caller), row.user_default);
  }
}

}  // namespace
}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::posix
