#include "platform/portable/base64_lines.h"

#include <cstring>
#include <string>

namespace norvo::qvlibrary::nodeproxyresolver::platform::portable {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr size_t kCharactersPerLine = 64;

std::string Encode(const uint8_t* bytes, size_t count) {
  std::string text;
  size_t in_line = 0;
  auto put = [&](char c) {
    text.push_back(c);
    if (++in_line == kCharactersPerLine) {
      text += "\r\n";
      in_line = 0;
    }
  };
  for (size_t i = 0; i < count; i += 3) {
    const size_t left = count - i;
    const uint32_t group = (uint32_t{bytes[i]} << 16) |
                           (left > 1 ? uint32_t{bytes[i + 1]} << 8 : 0) |
                           (left > 2 ? uint32_t{bytes[i + 2]} : 0);
    put(kAlphabet[(group >> 18) & 63]);
    put(kAlphabet[(group >> 12) & 63]);
    put(left > 1 ? kAlphabet[(group >> 6) & 63] : '=');
    put(left > 2 ? kAlphabet[group & 63] : '=');
  }
  if (in_line != 0) {
    text += "\r\n";
  }
  return text;
}

}  // namespace

bool Base64Lines::CryptBinaryToString(const uint8_t* bytes, uint32_t byte_count, uint32_t flags,
                                      char* text, uint32_t* length) {
  if (flags != kCryptStringBase64 || length == nullptr || (bytes == nullptr && byte_count != 0)) {
    return false;
  }
  const std::string encoded = Encode(bytes, byte_count);
  const size_t needed = encoded.size() + 1;
  if (text == nullptr) {
    *length = static_cast<uint32_t>(needed);
    return true;
  }
  if (*length < needed) {
    return false;
  }
  std::memcpy(text, encoded.c_str(), needed);
  *length = static_cast<uint32_t>(encoded.size());
  return true;
}

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::portable
