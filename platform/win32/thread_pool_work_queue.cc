#include "platform/win32/thread_pool_work_queue.h"

#include <windows.h>

#include <memory>
#include <new>

namespace norvo::qvlibrary::nodeproxyresolver::platform::win32 {

namespace {

// The pool calls a thread routine; the portable routine and its context ride in this.
struct QueuedWork {
  WorkRoutine routine;
  void* context;
};

DWORD WINAPI RunQueuedWork(void* parameter) {
  const std::unique_ptr<QueuedWork> work(static_cast<QueuedWork*>(parameter));
  work->routine(work->context);
  return 0;
}

}  // namespace

bool ThreadPoolWorkQueue::QueueUserWorkItem(WorkRoutine routine, void* context, uint32_t flags) {
  std::unique_ptr<QueuedWork> work(new (std::nothrow) QueuedWork{routine, context});
  if (!work || !::QueueUserWorkItem(&RunQueuedWork, work.get(), flags)) {
    return false;
  }
  work.release();  // RunQueuedWork owns it now.
  return true;
}

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::win32
