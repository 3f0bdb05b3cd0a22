#pragma once

#include <cstdint>

#include "platform/caller_context.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform {

// Language is introduced so that the locale table can be tested with any language pair.
// Identifiers are Windows LANGIDs: primary language in the low 10 bits, sub-language above.
class Language {
 public:
  virtual ~Language() = default;

  // GetUserDefaultUILanguage: the user's display language.
  virtual uint16_t GetUserDefaultUILanguage(const CallerContext& caller) = 0;

  // GetUserDefaultLangID: the language of the user's default locale.
  virtual uint16_t GetUserDefaultLangID(const CallerContext& caller) = 0;
};

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform
