#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/caller_context.h"
#include "platform/language.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform::posix {

// The Windows language identifier of a POSIX locale name such as "fr_CA.UTF-8@euro": codeset
// and modifier are dropped; "C", "POSIX" and "" mean English (United States). A language
// without a Windows primary language here gives 0 (neutral); a region without a sub-language
// gives the default sub-language 1, no region the neutral sub-language 0.
uint16_t LanguageIdForLocale(std::string_view locale_name);

// The locale names the two identifiers come from: the display language from the first set of
// LC_ALL, LC_MESSAGES, LANG; the user default from the first set of LC_ALL, LC_CTYPE, LANG.
std::string DisplayLocaleName(const CallerContext& caller);
std::string DefaultLocaleName(const CallerContext& caller);

class EnvironmentLanguage final : public Language {
 public:
  uint16_t GetUserDefaultUILanguage(const CallerContext& caller) override;
  uint16_t GetUserDefaultLangID(const CallerContext& caller) override;
};

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::posix
