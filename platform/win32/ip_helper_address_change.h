#pragma once

#include "platform/address_change.h"
#include "platform/win32/kernel_events.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform::win32 {

// IP Helper's address-change notification with Winsock events. Winsock is started for as long
// as the object lives, so that WSACreateEvent and WSAGetLastError have a library behind them.
class IpHelperAddressChange final : public AddressChange {
 public:
  explicit IpHelperAddressChange(KernelEvents& events);
  ~IpHelperAddressChange() override;
  IpHelperAddressChange(const IpHelperAddressChange&) = delete;
  IpHelperAddressChange& operator=(const IpHelperAddressChange&) = delete;

  Event WSACreateEvent() override;
  ArmedNotification NotifyAddrChange(const Event& pass_event) override;
  std::int32_t WSAGetLastError() override;

 private:
  KernelEvents& events_;
  bool winsock_started_;
};

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::win32
