#include "platform/linux/exit_guard.h"

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>

// libuv's reset for a program that ends (uv.h, "To be called when the program exits"): it puts
// back the terminal mode that uv_tty_set_mode changed, which is what process.stdin.setRawMode
// calls. The Node.js executable exports libuv; weak, so that a host without it (the unit tests)
// still links and the reset is then skipped.
extern "C" int uv_tty_reset_mode(void) __attribute__((weak));

namespace norvo::qvlibrary::nodeproxyresolver::platform::linux_backend {

namespace {

// Exit handlers run newest first. Node registers the one that resets the terminal as it starts,
// before any add-on can load, so ours always runs before it; and the loader's finalizers run from
// the oldest registration of all. No exit handler of ours can therefore come after Node's and
// before the finalizers, and a library destructor is no place either: the order of finalizers
// between libraries loaded at run time is the loader's choice and has changed between C library
// versions. So the guard runs first and, when it must end the process, does itself the part of
// Node's reset that a program's own changes need: libuv's documented reset of the mode that
// uv_tty_set_mode set (raw mode), with SIGTTOU blocked as Node blocks it, so that a background
// job is not stopped on its way out. The rest of Node's reset restores a snapshot that only Node
// holds.
void EndWhileWorkRuns(int status, void* pool) {
  if (!static_cast<portable::WorkerPool*>(pool)->StopStartingWork()) {
    return;
  }
  std::fflush(nullptr);
  if (uv_tty_reset_mode != nullptr) {
    sigset_t terminal_output;
    sigemptyset(&terminal_output);
    sigaddset(&terminal_output, SIGTTOU);
    pthread_sigmask(SIG_BLOCK, &terminal_output, nullptr);
    uv_tty_reset_mode();
  }
  _exit(status);
}

}  // namespace

// on_exit, not atexit: the handler needs the status the process is exiting with.
ExitGuard::ExitGuard(portable::WorkerPool& pool) { on_exit(&EndWhileWorkRuns, &pool); }

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::linux_backend
