#pragma once

#include <atomic>
#include <cstddef>
#include <string>

namespace norvo::qvlibrary::nodeproxyresolver {

// Sees each wipe: called with the storage just overwritten and its size in bytes, before the
// storage can be released. Null in the product; tests set it to prove that every copy of a
// secret was overwritten, without reading memory after it was freed.
using SecretWipeObserver = void (*)(const void* storage, size_t bytes);
inline std::atomic<SecretWipeObserver> secret_wipe_observer{nullptr};

// Overwrites a secret's characters before its storage is released; works for the UTF-8 texts of
// the module and the UTF-16 copies the Windows calls need. The volatile writes keep the compiler
// from dropping stores to memory that is about to be freed.
template <typename Char>
void WipeSecret(std::basic_string<Char>& secret) noexcept {
  volatile Char* characters = secret.data();
  for (size_t i = 0; i < secret.size(); ++i) {
    characters[i] = Char();
  }
  if (const SecretWipeObserver observe = secret_wipe_observer.load(std::memory_order_acquire)) {
    observe(secret.data(), secret.size() * sizeof(Char));
  }
  secret.clear();
}

}  // namespace norvo::qvlibrary::nodeproxyresolver
