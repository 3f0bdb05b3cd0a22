#include "locale/locale_table.h"

namespace norvo::qvlibrary::nodeproxyresolver {

namespace {

constexpr char kFallback[] = "en_US";

uint16_t PrimaryLanguage(uint16_t language_id) { return language_id & 0x3FF; }
uint16_t SubLanguage(uint16_t language_id) { return language_id >> 10; }

// Indexed by primary language 0x01..0x27; nullptr rows have a sub-language test below or no
// entry (kFallback).
constexpr const char* kByPrimaryLanguage[] = {
    nullptr,   nullptr,   "bg_BG",   kFallback,
    nullptr,   "cs_CZ",   "da_DK",   "de_DE",  // 0x00-0x07
    "el_GR",   nullptr,   nullptr,   "fi_FI",
    nullptr,   "en_IL",   "hu_HU",   kFallback,  // 0x08-0x0F
    "it_IT",   "ja_JP",   "ko_KR",   "nl_NL",
    "nb_NO",   "pl_PL",   "pt_BR",   kFallback,  // 0x10-0x17
    "ro_RO",   "ru_RU",   "hr_HR",   "sk_SK",
    kFallback, "sv_SE",   kFallback, "tr_TR",  // 0x18-0x1F
    kFallback, kFallback, "uk_UA",   kFallback,
    "sl_SI",   "et_EE",   "lv_LV",   "lt_LT",  // 0x20-0x27
};
constexpr uint16_t kLastPrimaryLanguage = 0x27;

const char* WithSubLanguageTest(uint16_t primary, uint16_t sub) {
  switch (primary) {
    case 0x01:  // Arabic: Algeria, Morocco and Tunisia get French.
      return sub == 5 || sub == 6 || sub == 7 ? "fr_MA" : "en_AE";
    case 0x04:  // Chinese: simplified (PRC, Singapore) or traditional.
      return sub == 2 || sub == 4 ? "zh_CN" : "zh_TW";
    case 0x09:
      return sub == 2 ? "en_GB" : "en_US";
    case 0x0A:
      return sub == 2 ? "es_MX" : "es_ES";
    case 0x0C:
      return sub == 3 ? "fr_CA" : "fr_FR";
    default:
      return kFallback;
  }
}

}  // namespace

const char* LocaleForLanguages(uint16_t display_language, uint16_t user_default_language) {
  const uint16_t primary = PrimaryLanguage(display_language);
  const uint16_t sub = PrimaryLanguage(user_default_language) == primary
                           ? SubLanguage(user_default_language)
                           : SubLanguage(display_language);
  if (primary == 0 || primary > kLastPrimaryLanguage) {
    return kFallback;
  }
  const char* fixed = kByPrimaryLanguage[primary];
  return fixed != nullptr ? fixed : WithSubLanguageTest(primary, sub);
}

}  // namespace norvo::qvlibrary::nodeproxyresolver
