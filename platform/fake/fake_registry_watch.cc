#include "platform/fake/fake_registry_watch.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform::fake {

OpenedNotifyKey FakeRegistryWatch::OpenInternetSettingsForNotify() {
  if (auto failure = script_.Take(FakeCall::kRegOpenKeyEx)) {
    return {failure->result, NotifyKey()};
  }
  return {0, NotifyKey(*this, events_.AddPlainHandle())};
}

std::int32_t FakeRegistryWatch::RegNotifyChangeKeyValue(const NotifyKey&,
                                                        const Event& change_event) {
  if (auto failure = script_.Take(FakeCall::kRegNotifyChangeKeyValue)) {
    return failure->result;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  armed_events_.push_back(change_event.value());
  return 0;
}

bool FakeRegistryWatch::ChangeRegistry() {
  std::lock_guard<std::mutex> lock(mutex_);
  const bool signalled = events_.SignalEach(armed_events_);
  armed_events_.clear();
  return signalled;
}

bool FakeRegistryWatch::CloseNative(std::uintptr_t value) noexcept {
  const bool removed = events_.RemoveHandle(value);
  if (auto failure = script_.Take(FakeCall::kRegCloseKey)) {
    FakeEvents::SetLastError(failure->last_error);
    return false;
  }
  return removed;
}

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::fake
