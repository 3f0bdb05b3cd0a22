#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/work_queue.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform::portable {

// QueueUserWorkItem in portable C++, for systems without the Windows thread pool: a few threads of
// our own, started when work first arrives, so that slow security exchanges never hold up Node's
// own pool. These threads carry no impersonation token, so the flag has nothing to transfer.
// Like the Windows pool it is meant to last as long as the process: the backends never destroy
// theirs, so nothing waits for its threads when the library is unloaded or the process exits
// (their work may be blocked on the network). An owner that does destroy one, a test, waits.
//
// At most one thread is on its way to the queue at a time: the one that gets there passes the
// wake-up on while work is left, so that a caller queuing many items wakes one thread instead of
// one per item (a wake-up costs the waker more than queuing does).
class WorkerPool final : public WorkQueue {
 public:
  explicit WorkerPool(size_t max_threads = 4);
  ~WorkerPool() override;  // Lets queued work finish, then joins the threads.

  bool QueueUserWorkItem(WorkRoutine routine, void* context, uint32_t flags) override;

  // For the process's exit: no queued item starts from now on, and none is accepted. True when an
  // item is still running, so the code it runs may be in use while the process ends.
  bool StopStartingWork();

 private:
  void Serve();
  // Under the lock: while work waits and no thread is on its way to it, sends one, a new thread
  // or a sleeping one; true when a sleeping one is to be woken once the lock is given back.
  bool SendThread();

  const size_t max_threads_;
  std::mutex mutex_;
  std::condition_variable work_arrived_;
  std::deque<std::pair<WorkRoutine, void*>> work_;
  std::vector<std::thread> threads_;
  size_t sleeping_ = 0;  // waiting, and not sent
  size_t woken_ = 0;     // sent from among the sleepers, not yet awake
  size_t starting_ = 0;  // sent as new threads, not yet at the queue
  size_t running_items_ = 0;
  bool stopping_ = false;
  bool refusing_ = false;  // set at exit: queued items stay where they are
};

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::portable
