#pragma once

#include "platform/binary_to_string.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform::win32 {

class Crypt32BinaryToString final : public BinaryToString {
 public:
  bool CryptBinaryToString(const uint8_t* bytes, uint32_t byte_count, uint32_t flags, char* text,
                           uint32_t* length) override;
};

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::win32
