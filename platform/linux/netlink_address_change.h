#pragma once

#include "platform/address_change.h"
#include "platform/linux/change_watch.h"
#include "platform/linux/fd_events.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform::linux_backend {

// Address changes as the process's watch hears them on its route netlink socket
// (change_watch.h), once per burst. A pass's event is an eventfd; arming it subscribes the pass
// to the watch (starting the watch when it is the first use), and the pending notification is
// that subscription: destroying it withdraws the pass, and stops the watch when it was the last
// use.
class NetlinkAddressChange final : public AddressChange {
 public:
  NetlinkAddressChange(FdEvents& events, ChangeWatchHolder& holder)
      : events_(events), holder_(holder) {}

  Event WSACreateEvent() override;
  ArmedNotification NotifyAddrChange(const Event& pass_event) override;
  std::int32_t WSAGetLastError() override;

 private:
  FdEvents& events_;
  ChangeWatchHolder& holder_;
};

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::linux_backend
