#include "locale/os_locale.h"

#include "locale/locale_table.h"
#include "platform/platform.h"

namespace norvo::qvlibrary::nodeproxyresolver {

namespace {

// Any failure leaves the preference empty, which sends the caller to the language table.
std::string ReadLanguagePreference(const platform::CallerContext& caller) {
  const platform::OpenedKey opened =
      platform::System().registry.OpenCurrentUserKey(caller, kLanguagePreferenceKey);
  if (opened.status != platform::kRegistrySuccess) {
    return std::string();
  }
  const platform::RegistryValueSize size = opened.key->QueryValueSize(kLanguagePreferenceValue);
  if (size.status != platform::kRegistrySuccess || size.size == 0) {
    return std::string();
  }
  // Fails when the value grew since its size was asked.
  const platform::RegistryData value = opened.key->QueryValue(kLanguagePreferenceValue, size.size);
  if (value.status != platform::kRegistrySuccess) {
    return std::string();
  }
  return platform::RegistryText(value.bytes);
}

std::string Resolve(const platform::CallerContext& caller) {
  std::string preference = ReadLanguagePreference(caller);
  if (!preference.empty()) {
    return preference;
  }
  platform::Language& language = platform::System().language;
  const uint16_t display_language = language.GetUserDefaultUILanguage(caller);
  const uint16_t user_default_language = language.GetUserDefaultLangID(caller);
  return LocaleForLanguages(display_language, user_default_language);
}

}  // namespace

std::string ResolveOSLocale(const platform::CallerContext& caller) noexcept {
  try {
    return Resolve(caller);
  } catch (...) {
    return "en_US";
  }
}

}  // namespace norvo::qvlibrary::nodeproxyresolver
