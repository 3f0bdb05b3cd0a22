#pragma once

#include "platform/registry_watch.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform::win32 {

// Advapi32's change notification on the current user's Internet Settings key.
class AdvapiRegistryWatch final : public RegistryWatch {
 public:
  OpenedNotifyKey OpenInternetSettingsForNotify() override;
  std::int32_t RegNotifyChangeKeyValue(const NotifyKey& key, const Event& change_event) override;
  bool CloseNative(std::uintptr_t value) noexcept override;
};

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::win32
