#include "platform/portable/base64_lines.h"

#include <cstddef>
#include <limits>

namespace norvo::qvlibrary::nodeproxyresolver::platform::portable {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr size_t kGroupsPerLine = 16;  // 64 characters

// The characters of the text, terminator excluded: four per group of three bytes, and CR LF
// after each full line and after the last, short one.
size_t EncodedLength(size_t byte_count) {
  const size_t groups = (byte_count + 2) / 3;
  const size_t lines = (groups + kGroupsPerLine - 1) / kGroupsPerLine;
  return groups * 4 + lines * 2;
}

// Writes EncodedLength(count) characters, in one pass.
void Encode(const uint8_t* bytes, size_t count, char* text) {
  size_t groups_in_line = 0;
  for (size_t i = 0; i < count; i += 3) {
    const size_t left = count - i;
    const uint32_t group = (uint32_t{bytes[i]} << 16) |
                           (left > 1 ? uint32_t{bytes[i + 1]} << 8 : 0) |
                           (left > 2 ? uint32_t{bytes[i + 2]} : 0);
    *text++ = kAlphabet[(group >> 18) & 63];
    *text++ = kAlphabet[(group >> 12) & 63];
    *text++ = left > 1 ? kAlphabet[(group >> 6) & 63] : '=';
    *text++ = left > 2 ? kAlphabet[group & 63] : '=';
    if (++groups_in_line == kGroupsPerLine || left <= 3) {
      *text++ = '\r';
      *text++ = '\n';
      groups_in_line = 0;
    }
  }
}

}  // namespace

bool Base64Lines::CryptBinaryToString(const uint8_t* bytes, uint32_t byte_count, uint32_t flags,
                                      char* text, uint32_t* length) {
  if (flags != kCryptStringBase64 || length == nullptr || (bytes == nullptr && byte_count != 0)) {
    return false;
  }
  const size_t encoded_length = EncodedLength(byte_count);
  const size_t needed = encoded_length + 1;
  if (needed > std::numeric_limits<uint32_t>::max()) {
    return false;  // The length could not be told.
  }
  if (text == nullptr) {
    *length = static_cast<uint32_t>(needed);
    return true;
  }
  if (*length < needed) {
    return false;
  }
  Encode(bytes, byte_count, text);
  text[encoded_length] = '\0';
  *length = static_cast<uint32_t>(encoded_length);
  return true;
}

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::portable
