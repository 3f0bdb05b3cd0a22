#pragma once

#include "platform/portable/worker_pool.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform::linux_backend {

// Kerberos runs on `pool`'s threads, which nothing joins. When the process exits while one of
// them is still inside the Kerberos library, that library's finalizers tear down the
// thread-specific keys and locks the thread is using, and the process aborts on its way out
// (assertions in the library's thread support, "k5_mutex_lock: Received error 22"). So at exit,
// once no queued item may start any more, a process with work still running ends at once with its
// exit status: buffered output is flushed and the terminal mode that Node's own exit handler
// would put back is put back; later exit handlers and library finalizers are skipped.
class ExitGuard {
 public:
  explicit ExitGuard(portable::WorkerPool& pool);
  ExitGuard(const ExitGuard&) = delete;
  ExitGuard& operator=(const ExitGuard&) = delete;
};

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::linux_backend
