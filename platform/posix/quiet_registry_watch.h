#pragma once

#include "platform/registry_watch.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform::posix {

// Where the proxy settings come from the process environment, nothing announces a
// change there (a write to process.env notifies no one). The key opens and the notification
// arms, but it never fires: the registry watch thread waits quietly for its close event.
class QuietRegistryWatch final : public RegistryWatch {
 public:
  OpenedNotifyKey OpenInternetSettingsForNotify() override;
  std::int32_t RegNotifyChangeKeyValue(const NotifyKey& key, const Event& change_event) override;
  bool CloseNative(std::uintptr_t value) noexcept override;
};

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::posix
