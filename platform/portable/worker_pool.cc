#include "platform/portable/worker_pool.h"

#include <exception>

namespace norvo::qvlibrary::nodeproxyresolver::platform::portable {

WorkerPool::WorkerPool(size_t max_threads) : max_threads_(max_threads) {}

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

bool WorkerPool::QueueUserWorkItem(WorkRoutine routine, void* context, uint32_t /*flags*/) {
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
    try {
      // A thread is added when the work waiting outnumbers the threads free to take it.
      if (work_.size() > idle_threads_ && threads_.size() < max_threads_) {
        threads_.emplace_back(&WorkerPool::Serve, this);
      }
    } catch (const std::exception&) {
      // Work with no thread to run it would never run: refuse it instead.
      if (threads_.empty()) {
        work_.pop_back();
        return false;
      }
    }
  }
  work_arrived_.notify_one();
  return true;
}

bool WorkerPool::StopStartingWork() {
  std::lock_guard<std::mutex> lock(mutex_);
  refusing_ = true;
  return running_items_ > 0;
}

void WorkerPool::Serve() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    ++idle_threads_;
    work_arrived_.wait(lock, [this] { return stopping_ || (!refusing_ && !work_.empty()); });
    --idle_threads_;
    if (refusing_ || work_.empty()) {
      return;  // Stopping, and nothing is left to run or may start.
    }
    const auto [routine, context] = work_.front();
    work_.pop_front();
    ++running_items_;
    lock.unlock();
    routine(context);
    lock.lock();
    --running_items_;
  }
}

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::portable
