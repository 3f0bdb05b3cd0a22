#pragma once

#include "platform/linux/change_watch.h"
#include "platform/registry_watch.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform::linux_backend {

// The Internet Settings key's notification as the desktop's proxy settings' watch: the key is a
// subscription to the settings changes of the process's watch (change_watch.h), which the open
// starts when it is the first use and the close stops when it is the last; the notification
// signals the change event once per burst of changes. Where the desktop's settings cannot be
// watched (another desktop, no libgio, no inotify) the notification never fires, as where the
// settings come from the environment: nothing announces a write to process.env.
class SettingsRegistryWatch final : public RegistryWatch {
 public:
  explicit SettingsRegistryWatch(ChangeWatchHolder& holder) : holder_(holder) {}

  // The status is the errno of a watch that could not start.
  OpenedNotifyKey OpenInternetSettingsForNotify() override;
  std::int32_t RegNotifyChangeKeyValue(const NotifyKey& key, const Event& change_event) override;
  bool CloseNative(std::uintptr_t value) noexcept override;

 private:
  ChangeWatchHolder& holder_;
};

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::linux_backend
