#include "platform/linux/settings_registry_watch.h"

#include <cerrno>
#include <new>
#include <system_error>

namespace norvo::qvlibrary::nodeproxyresolver::platform::linux_backend {

namespace {

WatchSubscription& Subscription(const NotifyKey& key) {
  return *reinterpret_cast<WatchSubscription*>(key.value());
}

}  // namespace

OpenedNotifyKey SettingsRegistryWatch::OpenInternetSettingsForNotify() {
  try {
    std::unique_ptr<WatchSubscription> subscription =
        holder_.Subscribe(posix::ChangeKind::kSettings);
    return {0, NotifyKey(*this, reinterpret_cast<std::uintptr_t>(subscription.release()))};
  } catch (const std::system_error& error) {
    return {error.code().value(), NotifyKey()};
  } catch (const std::bad_alloc&) {
    return {ENOMEM, NotifyKey()};
  }
}

std::int32_t SettingsRegistryWatch::RegNotifyChangeKeyValue(const NotifyKey& key,
                                                            const Event& change_event) {
  if (!key.valid()) return EBADF;
  return Subscription(key).Arm(change_event) ? 0 : errno;
}

bool SettingsRegistryWatch::CloseNative(std::uintptr_t value) noexcept {
  delete reinterpret_cast<WatchSubscription*>(value);
  return true;
}

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::linux_backend
