#include <dlfcn.h>

#include "native-src/Shared/src/startup_registration.h"

namespace {

// Node unloads an add-on once the last environment that loaded it ends, while pool and watch
// threads may still be running its code, and unloading would run its static destructors under
// the loader's lock. The no-delete flag keeps the library mapped until the process ends. The
// handle is never closed: closing it would only count down a library that cannot go.
void PinLibraryForProcessLifetime() {
  static const char anchor = 0;
  Dl_info library{};
  if (dladdr(&anchor, &library) != 0 && library.dli_fname != nullptr) {
    dlopen(library.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
  }
}

// Runs while the library is being loaded. The initializer itself is not exported: the library's
// one export is the registration name for later loads (NodeWrapper.cc).
__attribute__((constructor)) void RegisterProxyResolverAtLoad() {
  PinLibraryForProcessLifetime();
  norvo::qvlibrary::nodeproxyresolver::RegisterModuleRecord();
}

}  // namespace
