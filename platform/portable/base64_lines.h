#pragma once

#include "platform/binary_to_string.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform::portable {

// CryptBinaryToStringA's Base64 form in portable C++, for systems without Crypt32: RFC 4648 text in
// lines of 64 characters, each ended by CR LF, with the same two-call length protocol. Other flags
// fail.
class Base64Lines final : public BinaryToString {
 public:
  bool CryptBinaryToString(const uint8_t* bytes, uint32_t byte_count, uint32_t flags, char* text,
                           uint32_t* length) override;
};

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::portable
