#pragma once

// A shared library opened at run time, so that the add-on loads and answers without it, and the
// functions read from it.
#include <dlfcn.h>

#include "platform/scoped_resource.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform::linux_backend {

// Closed unless released: a library whose table is complete stays open for the process.
using OpenedLibrary = ScopedResource<void*, FreedBy<void*, &dlclose>>;

template <typename Function>
bool ResolveFunction(void* library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(dlsym(library, name));
  return function != nullptr;
}

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::linux_backend
