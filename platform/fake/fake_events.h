#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "platform/events.h"
#include "platform/fake/fake_script.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform::fake {

// Events held in a handle table. Duplicates share one event object; the table is the ledger
// of handles not yet closed. A scripted failure of CloseHandle still removes the handle, so
// the ledger shows only what the code forgot to close.
class FakeEvents final : public Events {
 public:
  explicit FakeEvents(FakeScript& script) : script_(script) {}

  Event CreateManualResetEvent() override;
  Event DuplicateHandle(const Event& source) override;
  bool SetEvent(const Event& event) override;
  bool ResetEvent(const Event& event) override;
  bool WaitForEither(const Event& first, const Event& second) override;
  bool IsSignalled(const Event& event) override;
  std::int32_t GetLastError() override;
  bool CloseNative(std::uintptr_t value) noexcept override;

  // For the other fakes: a handle with no event behind it (a registry key), a failure's last
  // error, and signalling by raw value (false when the handle is closed already).
  std::uintptr_t AddPlainHandle();
  bool RemoveHandle(std::uintptr_t value);
  static void SetLastError(std::int32_t error);
  bool SignalByValue(std::uintptr_t value);

  // Signals every event of `values` that is still open; true when at least one was.
  template <typename Values>
  bool SignalEach(const Values& values) {
    bool signalled = false;
    for (std::uintptr_t value : values) {
      signalled = SignalByValue(value) || signalled;
    }
    return signalled;
  }

  // Handles opened and not closed.
  std::size_t OpenHandleCount();

 private:
  struct EventObject {
    bool signalled = false;
  };

  Event Add(std::shared_ptr<EventObject> object);
  bool SetSignalled(const Event& event, bool signalled);

  FakeScript& script_;
  std::mutex mutex_;
  std::condition_variable signalled_;
  std::uintptr_t next_value_ = 0x100;
  std::map<std::uintptr_t, std::shared_ptr<EventObject>> handles_;
};

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::fake
