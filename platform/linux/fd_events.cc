#include "platform/linux/fd_events.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>

namespace norvo::qvlibrary::nodeproxyresolver::platform::linux_backend {

namespace {

thread_local std::int32_t last_error = 0;

int Fd(const Event& event) { return static_cast<int>(event.value()); }

bool Fail() {
  FdEvents::SaveLastError();
  return false;
}

}  // namespace

void FdEvents::SaveLastError() { last_error = errno; }

std::int32_t FdEvents::GetLastError() { return last_error; }

Event FdEvents::CreateManualResetEvent() {
  const int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (fd < 0) {
    Fail();
    return Event();
  }
  return Event(*this, static_cast<std::uintptr_t>(fd));
}

Event FdEvents::DuplicateHandle(const Event& source) {
  if (!source.valid()) {
    errno = EBADF;
    Fail();
    return Event();
  }
  const int fd = fcntl(Fd(source), F_DUPFD_CLOEXEC, 0);
  if (fd < 0) {
    Fail();
    return Event();
  }
  return Event(*this, static_cast<std::uintptr_t>(fd));
}

bool FdEvents::SetEvent(const Event& event) {
  // The counter stays non-zero until a reset reads it: a manual-reset event.
  return event.valid() && (eventfd_write(Fd(event), 1) == 0 || Fail());
}

bool FdEvents::ResetEvent(const Event& event) {
  eventfd_t ignored;
  return event.valid() && (eventfd_read(Fd(event), &ignored) == 0 || errno == EAGAIN || Fail());
}

bool FdEvents::WaitForEither(const Event& first, const Event& second) {
  pollfd fds[] = {{Fd(first), POLLIN, 0}, {Fd(second), POLLIN, 0}};
  for (;;) {
    if (poll(fds, 2, -1) >= 0) {
      // A descriptor that is not open fails the wait, as an invalid handle does on Windows.
      for (const pollfd& fd : fds) {
        if (fd.revents & POLLNVAL) {
          errno = EBADF;
          return Fail();
        }
      }
      return true;
    }
    if (errno != EINTR) {
      return Fail();
    }
  }
}

bool FdEvents::IsSignalled(const Event& event) {
  pollfd fd{Fd(event), POLLIN, 0};
  // A pending socket error (a netlink receive queue that overflowed) also means news.
  return event.valid() && poll(&fd, 1, 0) == 1 && (fd.revents & (POLLIN | POLLERR)) != 0;
}

bool FdEvents::CloseNative(std::uintptr_t value) noexcept {
  return close(static_cast<int>(value)) == 0 || Fail();
}

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::linux_backend
