#include "native-src/Shared/src/startup_registration.h"

namespace {

// Runs while the library is being loaded; every symbol of the library stays hidden.
__attribute__((constructor)) void RegisterProxyResolverAtLoad() {
  norvo::qvlibrary::nodeproxyresolver::RegisterModuleRecord();
}

}  // namespace
