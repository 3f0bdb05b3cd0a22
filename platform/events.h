#pragma once

#include <cstdint>

#include "platform/owned_handle.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform {

// A manual-reset event (on Linux a file descriptor that poll() reports readable when signalled).
class Event : public OwnedHandle {
 public:
  using OwnedHandle::OwnedHandle;
};

// Events is introduced so that the watch loops can be driven by a scripted fake: the Kernel32
// event calls, the waits, and the thread's last error.
class Events : public HandleCloser {
 public:
  virtual ~Events() = default;

  // CreateEventA: unnamed, manual reset, not signalled, no security attributes. An event that
  // nothing outside the process can open. Owns nothing on failure (see GetLastError).
  virtual Event CreateManualResetEvent() = 0;

  // DuplicateHandle within the process, same access: a second handle to the same event that
  // its holder closes on its own. Owns nothing on failure.
  virtual Event DuplicateHandle(const Event& source) = 0;

  virtual bool SetEvent(const Event& event) = 0;
  virtual bool ResetEvent(const Event& event) = 0;

  // WaitForMultipleObjects on the two, in this order, for any, without time-out. False only
  // when the wait failed (WAIT_FAILED).
  virtual bool WaitForEither(const Event& first, const Event& second) = 0;

  // WaitForSingleObject with time-out 0 answering WAIT_OBJECT_0.
  virtual bool IsSignalled(const Event& event) = 0;

  // GetLastError of the calling thread.
  virtual std::int32_t GetLastError() = 0;
};

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform
