#include "platform/win32/crypt32_binary_to_string.h"

#include <windows.h>
// wincrypt.h needs the types of windows.h first.
#include <wincrypt.h>
// The interface is named after the call; this file names the ANSI form it calls itself.
#undef CryptBinaryToString

namespace norvo::qvlibrary::nodeproxyresolver::platform::win32 {

bool Crypt32BinaryToString::CryptBinaryToString(const uint8_t* bytes, uint32_t byte_count,
                                                uint32_t flags, char* text, uint32_t* length) {
  DWORD characters = *length;
  const BOOL encoded = CryptBinaryToStringA(bytes, byte_count, flags, text, &characters);
  *length = characters;
  return encoded != FALSE;
}

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::win32
