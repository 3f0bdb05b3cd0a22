#pragma once

#include <cstdint>

namespace norvo::qvlibrary::nodeproxyresolver {

// The locale name for a display language and a user default language (Windows LANGIDs). The
// display language chooses the language; the user default's sub-language decides the region
// when it is of the same language, else the display language's own does. Anything the table
// does not cover gives "en_US".
const char* LocaleForLanguages(uint16_t display_language, uint16_t user_default_language);

}  // namespace norvo::qvlibrary::nodeproxyresolver
