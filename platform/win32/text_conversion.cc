#include "platform/win32/text_conversion.h"

#include <windows.h>

#include <climits>

namespace norvo::qvlibrary::nodeproxyresolver::platform::win32 {

std::wstring Utf8ToWide(const std::string& utf8) {
  // Measured with the terminator, as the text is handed over NUL-terminated.
  const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
  if (length < 1) {
    return std::wstring();
  }
  std::wstring wide(static_cast<size_t>(length), L'\0');
  if (MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, wide.data(), length) != length) {
    return std::wstring();
  }
  wide.pop_back();
  return wide;
}

std::optional<std::string> WideToUtf8(std::wstring_view wide) {
  if (wide.empty()) {
    return std::string();
  }
  if (wide.size() > static_cast<size_t>(INT_MAX)) {
    return std::nullopt;
  }
  const int wide_length = static_cast<int>(wide.size());
  const int length = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), wide_length,
                                         nullptr, 0, nullptr, nullptr);
  if (length < 1) {
    return std::nullopt;
  }
  std::string utf8(static_cast<size_t>(length), '\0');
  if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), wide_length, utf8.data(),
                          length, nullptr, nullptr) != length) {
    return std::nullopt;
  }
  return utf8;
}

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::win32
