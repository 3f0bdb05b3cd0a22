#pragma once

#include <cstdint>

namespace norvo::qvlibrary::nodeproxyresolver::platform {

// CRYPT_STRING_BASE64: Base64 in lines of 64 characters, each ended by CR LF.
inline constexpr uint32_t kCryptStringBase64 = 1;

// BinaryToString is introduced so that tests can fail and misshape the encoding.
class BinaryToString {
 public:
  virtual ~BinaryToString() = default;

  // CryptBinaryToStringA. With no text buffer, `length` receives the characters needed,
  // terminator included; with one of `length` characters, the text is written and `length`
  // receives the characters written, terminator excluded. False on failure.
  virtual bool CryptBinaryToString(const uint8_t* bytes, uint32_t byte_count, uint32_t flags,
                                   char* text, uint32_t* length) = 0;
};

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform
