#pragma once

#include <cstdint>

namespace norvo::qvlibrary::nodeproxyresolver::platform {

// WT_TRANSFER_IMPERSONATION: the work runs with the queueing thread's access token.
inline constexpr uint32_t kTransferImpersonation = 0x100;

using WorkRoutine = void (*)(void* context);

// WorkQueue is introduced so that tests can refuse work and see the flags passed.
class WorkQueue {
 public:
  virtual ~WorkQueue() = default;

  // QueueUserWorkItem: runs `routine(context)` on a pool thread; false when it cannot be queued,
  // and then the routine never runs.
  virtual bool QueueUserWorkItem(WorkRoutine routine, void* context, uint32_t flags) = 0;
};

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform
