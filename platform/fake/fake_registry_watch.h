#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/fake/fake_events.h"
#include "platform/fake/fake_script.h"
#include "platform/registry_watch.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform::fake {

// Keys are plain handles in the events' table; an armed notification fires once on
// ChangeRegistry(), as the registry's one-shot notification does.
class FakeRegistryWatch final : public RegistryWatch {
 public:
  FakeRegistryWatch(FakeEvents& events, FakeScript& script) : events_(events), script_(script) {}

  OpenedNotifyKey OpenInternetSettingsForNotify() override;
  std::int32_t RegNotifyChangeKeyValue(const NotifyKey& key, const Event& change_event) override;
  bool CloseNative(std::uintptr_t value) noexcept override;

  // A change under the key: signals the armed notifications. False when none was armed.
  bool ChangeRegistry();

 private:
  FakeEvents& events_;
  FakeScript& script_;
  std::mutex mutex_;
  std::vector<std::uintptr_t> armed_events_;
};

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::fake
