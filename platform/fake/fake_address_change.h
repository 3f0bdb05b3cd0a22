#pragma once

#include <cstdint>
#include <mutex>
#include <set>

#include "platform/address_change.h"
#include "platform/fake/fake_events.h"
#include "platform/fake/fake_script.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform::fake {

// Pass events live in the events' table. An unscripted NotifyAddrChange arms the pass and
// answers 997 with the Winsock last error 997; the armed notification stays in the ledger until
// an address change completes it or the code withdraws it.
class FakeAddressChange final : public AddressChange {
 public:
  FakeAddressChange(FakeEvents& events, FakeScript& script) : events_(events), script_(script) {}

  Event WSACreateEvent() override;
  ArmedNotification NotifyAddrChange(const Event& pass_event) override;
  std::int32_t WSAGetLastError() override;

  // An address change: completes every armed notification. False when none was armed.
  bool ChangeAddresses();

  // Notifications armed and neither completed nor withdrawn.
  std::size_t PendingCount();

  // Notifications whose handle the code still holds, completed or not: a pass that keeps its
  // notification past its end shows here, where a completion would hide it from PendingCount.
  std::size_t HeldCount();

 private:
  class Pending;

  void Withdraw(std::uintptr_t pass_event);

  FakeEvents& events_;
  FakeScript& script_;
  std::mutex mutex_;
  std::set<std::uintptr_t> armed_events_;
  std::size_t held_ = 0;
};

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::fake
