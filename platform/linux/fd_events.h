#pragma once

#include "platform/events.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform::linux_backend {

// Events as file descriptors that poll() reports readable when signalled: an eventfd for the
// events this module makes, any pollable descriptor (a netlink socket) for the others. The
// thread's last error is the errno of its last failed call.
class FdEvents final : public Events {
 public:
  Event CreateManualResetEvent() override;
  Event DuplicateHandle(const Event& source) override;
  bool SetEvent(const Event& event) override;
  bool ResetEvent(const Event& event) override;
  bool WaitForEither(const Event& first, const Event& second) override;
  bool IsSignalled(const Event& event) override;
  std::int32_t GetLastError() override;
  bool CloseNative(std::uintptr_t value) noexcept override;

  // Records errno as the calling thread's last error; for the other Linux services.
  static void SaveLastError();
};

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::linux_backend
