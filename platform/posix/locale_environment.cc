#include "platform/posix/locale_environment.h"

#include <algorithm>
#include <cctype>
#include <initializer_list>

namespace norvo::qvlibrary::nodeproxyresolver::platform::posix {

namespace {

constexpr uint16_t kEnglishUnitedStates = 0x0409;
constexpr uint16_t kNeutralSubLanguage = 0;
constexpr uint16_t kDefaultSubLanguage = 1;

struct PrimaryLanguage {
  const char* code;  // ISO 639-1
  uint16_t primary;
};

// The Windows primary languages 0x01..0x27; Serbian and Bosnian share Croatian's number, and
// Norwegian's three codes share one.
constexpr PrimaryLanguage kPrimaryLanguages[] = {
    {"ar", 0x01}, {"bg", 0x02}, {"ca", 0x03}, {"zh", 0x04}, {"cs", 0x05}, {"da", 0x06},
    {"de", 0x07}, {"el", 0x08}, {"en", 0x09}, {"es", 0x0A}, {"fi", 0x0B}, {"fr", 0x0C},
    {"he", 0x0D}, {"iw", 0x0D}, {"hu", 0x0E}, {"is", 0x0F}, {"it", 0x10}, {"ja", 0x11},
    {"ko", 0x12}, {"nl", 0x13}, {"nb", 0x14}, {"nn", 0x14}, {"no", 0x14}, {"pl", 0x15},
    {"pt", 0x16}, {"rm", 0x17}, {"ro", 0x18}, {"ru", 0x19}, {"hr", 0x1A}, {"sr", 0x1A},
    {"bs", 0x1A}, {"sk", 0x1B}, {"sq", 0x1C}, {"sv", 0x1D}, {"th", 0x1E}, {"tr", 0x1F},
    {"ur", 0x20}, {"id", 0x21}, {"uk", 0x22}, {"be", 0x23}, {"sl", 0x24}, {"et", 0x25},
    {"lv", 0x26}, {"lt", 0x27},
};

struct SubLanguage {
  uint16_t primary;
  const char* region;  // ISO 3166-1 alpha-2
  uint16_t sub;
};

// Windows sub-languages of the languages whose region the locale table looks at, and of a few
// more whose region Windows tells apart.
constexpr SubLanguage kSubLanguages[] = {
    {0x01, "SA", 1},  {0x01, "IQ", 2},  {0x01, "EG", 3},  {0x01, "LY", 4},  {0x01, "DZ", 5},
    {0x01, "MA", 6},  {0x01, "TN", 7},  {0x01, "OM", 8},  {0x01, "YE", 9},  {0x01, "SY", 10},
    {0x01, "JO", 11}, {0x01, "LB", 12}, {0x01, "KW", 13}, {0x01, "AE", 14}, {0x01, "BH", 15},
    {0x01, "QA", 16}, {0x04, "TW", 1},  {0x04, "CN", 2},  {0x04, "HK", 3},  {0x04, "SG", 4},
    {0x04, "MO", 5},  {0x07, "DE", 1},  {0x07, "CH", 2},  {0x07, "AT", 3},  {0x07, "LU", 4},
    {0x07, "LI", 5},  {0x09, "US", 1},  {0x09, "GB", 2},  {0x09, "AU", 3},  {0x09, "CA", 4},
    {0x09, "NZ", 5},  {0x09, "IE", 6},  {0x09, "ZA", 7},  {0x09, "JM", 8},  {0x09, "BZ", 10},
    {0x09, "TT", 11}, {0x09, "ZW", 12}, {0x09, "PH", 13}, {0x09, "IN", 16}, {0x09, "MY", 17},
    {0x09, "SG", 18}, {0x0A, "MX", 2},  {0x0A, "ES", 3},  {0x0A, "GT", 4},  {0x0A, "CR", 5},
    {0x0A, "PA", 6},  {0x0A, "DO", 7},  {0x0A, "VE", 8},  {0x0A, "CO", 9},  {0x0A, "PE", 10},
    {0x0A, "AR", 11}, {0x0A, "EC", 12}, {0x0A, "CL", 13}, {0x0A, "UY", 14}, {0x0A, "PY", 15},
    {0x0A, "BO", 16}, {0x0A, "SV", 17}, {0x0A, "HN", 18}, {0x0A, "NI", 19}, {0x0A, "PR", 20},
    {0x0A, "US", 21}, {0x0C, "FR", 1},  {0x0C, "BE", 2},  {0x0C, "CA", 3},  {0x0C, "CH", 4},
    {0x0C, "LU", 5},  {0x0C, "MC", 6},  {0x16, "BR", 1},  {0x16, "PT", 2},
};

std::string LowerCase(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

std::string UpperCase(std::string_view text) {
  std::string upper(text);
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return upper;
}

uint16_t MakeLanguageId(uint16_t primary, uint16_t sub) {
  return static_cast<uint16_t>((sub << 10) | primary);
}

std::string FirstSet(const CallerContext& caller, std::initializer_list<const char*> names) {
  for (const char* name : names) {
    const auto found = caller.environment.find(name);
    if (found != caller.environment.end() && !found->second.empty()) {
      return found->second;
    }
  }
  return std::string();
}

}  // namespace

uint16_t LanguageIdForLocale(std::string_view locale_name) {
  locale_name = locale_name.substr(0, locale_name.find_first_of(".@"));
  if (locale_name.empty() || locale_name == "C" || locale_name == "POSIX") {
    return kEnglishUnitedStates;
  }
  const auto underscore = locale_name.find('_');
  const std::string language = LowerCase(locale_name.substr(0, underscore));
  const std::string region = underscore == std::string_view::npos
                                 ? std::string()
                                 : UpperCase(locale_name.substr(underscore + 1));

  const auto primary =
      std::find_if(std::begin(kPrimaryLanguages), std::end(kPrimaryLanguages),
                   [&](const PrimaryLanguage& row) { return language == row.code; });
  if (primary == std::end(kPrimaryLanguages)) {
    return 0;
  }
  if (region.empty()) {
    return MakeLanguageId(primary->primary, kNeutralSubLanguage);
  }
  const auto sub =
      std::find_if(std::begin(kSubLanguages), std::end(kSubLanguages), [&](const SubLanguage& row) {
        return row.primary == primary->primary && region == row.region;
      });
  return MakeLanguageId(primary->primary,
                        sub == std::end(kSubLanguages) ? kDefaultSubLanguage : sub->sub);
}

std::string DisplayLocaleName(const CallerContext& caller) {
  return FirstSet(caller, {"LC_ALL", "LC_MESSAGES", "LANG"});
}

std::string DefaultLocaleName(const CallerContext& caller) {
  return FirstSet(caller, {"LC_ALL", "LC_CTYPE", "LANG"});
}

uint16_t EnvironmentLanguage::GetUserDefaultUILanguage(const CallerContext& caller) {
  return LanguageIdForLocale(DisplayLocaleName(caller));
}

uint16_t EnvironmentLanguage::GetUserDefaultLangID(const CallerContext& caller) {
  return LanguageIdForLocale(DefaultLocaleName(caller));
}

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::posix
