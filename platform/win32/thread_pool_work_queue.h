#pragma once

#include "platform/work_queue.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform::win32 {

class ThreadPoolWorkQueue final : public WorkQueue {
 public:
  bool QueueUserWorkItem(WorkRoutine routine, void* context, uint32_t flags) override;
};

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::win32
