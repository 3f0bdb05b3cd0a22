#pragma once

#include "platform/address_change.h"
#include "platform/linux/fd_events.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform::linux_backend {

// Address changes through a route netlink socket. The pass's event is the socket itself: made
// by WSACreateEvent, subscribed to the IPv4 and IPv6 address groups by NotifyAddrChange, and
// readable (signalled) once the kernel reports an address added or removed. Closing the socket
// withdraws the subscription, so nothing else needs withdrawing.
class NetlinkAddressChange final : public AddressChange {
 public:
  explicit NetlinkAddressChange(FdEvents& events) : events_(events) {}

  Event WSACreateEvent() override;
  ArmedNotification NotifyAddrChange(const Event& pass_event) override;
  std::int32_t WSAGetLastError() override;

 private:
  FdEvents& events_;
};

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::linux_backend
