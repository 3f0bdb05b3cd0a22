#include "platform/posix/quiet_registry_watch.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform::posix {

// The key holds no system resource.
OpenedNotifyKey QuietRegistryWatch::OpenInternetSettingsForNotify() {
  return {0, NotifyKey(*this, 0)};
}

std::int32_t QuietRegistryWatch::RegNotifyChangeKeyValue(const NotifyKey&, const Event&) {
  return 0;
}

bool QuietRegistryWatch::CloseNative(std::uintptr_t) noexcept { return true; }

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::posix
