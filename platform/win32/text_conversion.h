#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace norvo::qvlibrary::nodeproxyresolver::platform::win32 {

// UTF-8 to UTF-16 for the wide Windows calls. The text ends at its first NUL; a text that cannot
// be measured or converted gives the empty string.
std::wstring Utf8ToWide(const std::string& utf8);

// UTF-16 from Windows to the UTF-8 that the rest of the module reads; nothing when the text
// cannot be converted (an unpaired surrogate, for example).
std::optional<std::string> WideToUtf8(std::wstring_view wide);

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::win32
