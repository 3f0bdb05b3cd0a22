#pragma once

#include "platform/events.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform::win32 {

// Kernel32 events and waits.
class KernelEvents final : public Events {
 public:
  Event CreateManualResetEvent() override;
  Event DuplicateHandle(const Event& source) override;
  bool SetEvent(const Event& event) override;
  bool ResetEvent(const Event& event) override;
  bool WaitForEither(const Event& first, const Event& second) override;
  bool IsSignalled(const Event& event) override;
  std::int32_t GetLastError() override;
  bool CloseNative(std::uintptr_t value) noexcept override;
};

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::win32
