#include "negotiate/token_encoding.h"

#include <algorithm>
#include <limits>

namespace norvo::qvlibrary::nodeproxyresolver {

std::optional<std::string> EncodeTokenAsBase64(platform::BinaryToString& encoder,
                                               const std::vector<uint8_t>& token) {
  if (token.size() > std::numeric_limits<uint32_t>::max()) {
    return std::nullopt;
  }
  const auto byte_count = static_cast<uint32_t>(token.size());
  uint32_t needed = 0;
  if (!encoder.CryptBinaryToString(token.data(), byte_count, platform::kCryptStringBase64, nullptr,
                                   &needed) ||
      needed == 0) {
    return std::nullopt;
  }
  std::string text(needed, '\0');
  uint32_t written = needed;
  if (!encoder.CryptBinaryToString(token.data(), byte_count, platform::kCryptStringBase64,
                                   text.data(), &written) ||
      written > needed) {
    return std::nullopt;
  }
  // The text ends at its first NUL, looked for only within what the encoder said it wrote.
  text.resize(std::min<size_t>(written, text.find('\0')));
  text.erase(
      std::remove_if(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }),
      text.end());
  return text;
}

}  // namespace norvo::qvlibrary::nodeproxyresolver
