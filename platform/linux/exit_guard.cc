#include "platform/linux/exit_guard.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>

namespace norvo::qvlibrary::nodeproxyresolver::platform::linux_backend {

namespace {

// Runs before the libraries' finalizers: those run from the loader's handler, the first one
// registered and so the last to run.
void EndWhileWorkRuns(int status, void* pool) {
  if (static_cast<portable::WorkerPool*>(pool)->StopStartingWork()) {
    std::fflush(nullptr);
    _exit(status);
  }
}

}  // namespace

// on_exit, not atexit: the handler needs the status the process is exiting with.
ExitGuard::ExitGuard(portable::WorkerPool& pool) { on_exit(&EndWhileWorkRuns, &pool); }

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::linux_backend
