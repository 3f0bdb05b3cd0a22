#pragma once

#include "platform/posix/scoped_fd.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform::linux_backend {

// A route netlink socket subscribed to the IPv4 and IPv6 address groups: readable once the
// kernel reports an address added or removed. Owns nothing on failure, with errno set.
posix::ScopedFd OpenAddressSocket();

// Reads what the socket holds: true when it reported a change; a receive queue that overflowed
// (reports lost) counts as one.
bool DrainAddressSocket(int fd);

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::linux_backend
