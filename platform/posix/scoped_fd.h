#pragma once

#include <unistd.h>

#include "platform/scoped_resource.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform::posix {

struct FdTraits {
  static int InvalidValue() { return -1; }
  static void Free(int fd) { close(fd); }
};

// A file descriptor, closed when it goes out of scope.
using ScopedFd = ScopedResource<int, FdTraits>;

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::posix
