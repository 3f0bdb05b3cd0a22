/*
 * Opens a non-blocking route netlink socket bound to the address groups and empties it on demand,
 * telling that something arrived but not what.
 */
#include "platform/linux/address_socket.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>

#include <cerrno>

namespace norvo::qvlibrary::nodeproxyresolver::platform::linux_backend {

posix::ScopedFd OpenAddressSocket() {
  posix::ScopedFd fd(socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE));
  if (!fd.is_valid()) {
    return fd;
  }
  sockaddr_nl address{};
  address.nl_family = AF_NETLINK;
  address.nl_groups = RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR;
  if (bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    // Closing the descriptor may overwrite errno, which the caller reads to learn why bind failed.
    const int error = errno;
    fd.reset();
    errno = error;
  }
  return fd;
}

bool DrainAddressSocket(int fd) {
  bool changed = false;
  char buffer[8192];
  for (;;) {
    const ssize_t length = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    // A dropped report (ENOBUFS) does not end the loop: reading goes on until the queue is empty
    // and recv gives EAGAIN.
    if (length > 0 || (length < 0 && errno == ENOBUFS)) {
      changed = true;
    } else if (length < 0 && errno == EINTR) {
      continue;
    } else {
      return changed;
    }
  }
}

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::linux_backend
