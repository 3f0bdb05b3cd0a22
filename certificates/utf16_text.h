#pragma once

#include <string>

namespace norvo::qvlibrary::nodeproxyresolver {

// UTF-8 to UTF-16 as the system conversion does it for a NUL-terminated text: the text ends at
// its first NUL, and each byte that starts no valid sequence becomes U+FFFD.
std::u16string Utf8ToUtf16(const std::string& utf8);

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(const std::u16string& utf16);

}  // namespace norvo::qvlibrary::nodeproxyresolver
