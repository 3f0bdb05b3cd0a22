#include "platform/linux/netlink_address_change.h"

#include <cerrno>
#include <memory>
#include <new>
#include <system_error>

namespace norvo::qvlibrary::nodeproxyresolver::platform::linux_backend {

namespace {

thread_local std::int32_t socket_last_error = 0;

class SubscribedPass final : public AddressNotification {
 public:
  explicit SubscribedPass(std::unique_ptr<WatchSubscription> subscription)
      : subscription_(std::move(subscription)) {}

 private:
  std::unique_ptr<WatchSubscription> subscription_;
};

ArmedNotification Failed(std::int32_t error) {
  socket_last_error = error;
  return {-1, nullptr};
}

}  // namespace

Event NetlinkAddressChange::WSACreateEvent() {
  Event event = events_.CreateManualResetEvent();
  if (!event.valid()) socket_last_error = events_.GetLastError();
  return event;
}

ArmedNotification NetlinkAddressChange::NotifyAddrChange(const Event& pass_event) {
  try {
    std::unique_ptr<WatchSubscription> subscription =
        holder_.Subscribe(posix::ChangeKind::kNetwork);
    if (subscription->watch().network_error() != 0) {
      return Failed(subscription->watch().network_error());
    }
    if (!subscription->Arm(pass_event)) {
      return Failed(errno);
    }
    socket_last_error = kIoPending;
    return {kIoPending, std::make_unique<SubscribedPass>(std::move(subscription))};
  } catch (const std::system_error& error) {
    return Failed(error.code().value());
  } catch (const std::bad_alloc&) {
    return Failed(ENOMEM);
  }
}

std::int32_t NetlinkAddressChange::WSAGetLastError() { return socket_last_error; }

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::linux_backend
