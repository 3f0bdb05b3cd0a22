#include "platform/portable/worker_pool.h"

#include <exception>

namespace norvo::qvlibrary::nodeproxyresolver::platform::portable {

WorkerPool::WorkerPool(size_t max_threads) : max_threads_(max_threads) {
  threads_.reserve(max_threads_);  // so that adding a thread never moves the others
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  work_arrived_.notify_all();
  for (std::thread& thread : threads_) {
    thread.join();
  }
}

bool WorkerPool::SendThread() {
  if (work_.empty() || woken_ + starting_ > 0) {
    return false;
  }
  if (sleeping_ > 0) {
    --sleeping_;
    ++woken_;
    return true;
  }
  // None is added once the destructor may be walking the threads.
  if (threads_.size() < max_threads_ && !stopping_) {
    try {
      threads_.emplace_back(&WorkerPool::Serve, this);
      ++starting_;
    } catch (const std::exception&) {
      // The threads there are take the work in turn.
    }
  }
  return false;
}

bool WorkerPool::QueueUserWorkItem(WorkRoutine routine, void* context, uint32_t /*flags*/) {
  bool wake = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_ || refusing_) {
      return false;
    }
    try {
      work_.emplace_back(routine, context);
    } catch (const std::exception&) {
      return false;
    }
    wake = SendThread();
    if (threads_.empty()) {
      work_.pop_back();  // Work with no thread to run it would never run: refuse it instead.
      return false;
    }
  }
  if (wake) {
    work_arrived_.notify_one();
  }
  return true;
}

bool WorkerPool::StopStartingWork() {
  std::lock_guard<std::mutex> lock(mutex_);
  refusing_ = true;
  return running_items_ > 0;
}

void WorkerPool::Serve() {
  std::unique_lock<std::mutex> lock(mutex_);
  --starting_;
  for (;;) {
    if (!refusing_ && !work_.empty()) {
      const auto [routine, context] = work_.front();
      work_.pop_front();
      ++running_items_;
      const bool wake = SendThread();  // for the work left behind
      lock.unlock();
      if (wake) {
        work_arrived_.notify_one();
      }
      routine(context);
      lock.lock();
      --running_items_;
      continue;
    }
    if (stopping_) {
      return;  // Nothing is left to run or may start.
    }
    ++sleeping_;
    // As many leave as were sent, whichever sleepers the wake-ups reach, so the counts hold.
    work_arrived_.wait(lock, [this] { return woken_ > 0 || stopping_; });
    if (woken_ > 0) {
      --woken_;  // the sender counted it out of the sleepers
    } else {
      --sleeping_;
    }
  }
}

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::portable
