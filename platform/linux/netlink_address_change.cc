#include "platform/linux/netlink_address_change.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>

#include <cerrno>

namespace norvo::qvlibrary::nodeproxyresolver::platform::linux_backend {

namespace {

thread_local std::int32_t socket_last_error = 0;

}  // namespace

Event NetlinkAddressChange::WSACreateEvent() {
  const int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
  if (fd < 0) {
    socket_last_error = errno;
    return Event();
  }
  return Event(events_, static_cast<std::uintptr_t>(fd));
}

ArmedNotification NetlinkAddressChange::NotifyAddrChange(const Event& pass_event) {
  if (!pass_event.valid()) {
    socket_last_error = EBADF;
    return {-1, nullptr};
  }
  sockaddr_nl address{};
  address.nl_family = AF_NETLINK;
  address.nl_groups = RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR;
  if (bind(static_cast<int>(pass_event.value()), reinterpret_cast<const sockaddr*>(&address),
           sizeof address) != 0) {
    socket_last_error = errno;
    return {-1, nullptr};
  }
  socket_last_error = kIoPending;
  return {kIoPending, nullptr};
}

std::int32_t NetlinkAddressChange::WSAGetLastError() { return socket_last_error; }

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::linux_backend
