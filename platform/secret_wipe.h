#pragma once

#include <string>

namespace norvo::qvlibrary::nodeproxyresolver {

// Overwrites a secret's characters before its storage is released; works for the UTF-8 texts of
// the module and the UTF-16 copies the Windows calls need. The volatile writes keep the compiler
// from dropping stores to memory that is about to be freed.
template <typename Char>
void WipeSecret(std::basic_string<Char>& secret) noexcept {
  volatile Char* characters = secret.data();
  for (size_t i = 0; i < secret.size(); ++i) {
    characters[i] = Char();
  }
  secret.clear();
}

}  // namespace norvo::qvlibrary::nodeproxyresolver
