#pragma once

#include <condition_variable>
#include <mutex>

namespace norvo::qvlibrary::nodeproxyresolver {

// How the stop waits for one watch thread. The thread holds `mutex` for its whole life and sets
// `ended` as its last action, so a stop that takes the mutex and sees `ended` knows the thread
// has fully gone, its copy of the callback included.
struct WatchEnd {
  std::mutex mutex;
  std::condition_variable ended_changed;
  bool ended = true;  // no thread of a run: nothing to wait for
};

// Runs `loop` as a watch thread's body under the hand-shake: the lock is taken first, and the
// waiters are woken only after the thread has exited. Nothing thrown by `loop` escapes.
template <typename Loop>
void RunWatchThread(WatchEnd& end, Loop&& loop) {
  std::unique_lock<std::mutex> lock(end.mutex);
  try {
    loop();
  } catch (...) {
    // A thread ends quietly rather than take the process down; the listener stays started.
  }
  end.ended = true;
  std::notify_all_at_thread_exit(end.ended_changed, std::move(lock));
}

}  // namespace norvo::qvlibrary::nodeproxyresolver
