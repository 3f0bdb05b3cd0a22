#pragma once

#include <string>

namespace norvo::qvlibrary::nodeproxyresolver {

// Overwrites a secret's bytes before its storage is released. The volatile writes keep the
// compiler from dropping stores to memory that is about to be freed.
inline void WipeSecret(std::string& secret) noexcept {
  volatile char* bytes = secret.data();
  for (size_t i = 0; i < secret.size(); ++i) {
    bytes[i] = 0;
  }
  secret.clear();
}

}  // namespace norvo::qvlibrary::nodeproxyresolver
