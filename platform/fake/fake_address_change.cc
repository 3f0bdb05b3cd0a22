#include "platform/fake/fake_address_change.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform::fake {

namespace {

thread_local std::int32_t wsa_last_error = 0;

}  // namespace

class FakeAddressChange::Pending final : public AddressNotification {
 public:
  // Made under the owner's lock.
  Pending(FakeAddressChange& owner, std::uintptr_t pass_event)
      : owner_(owner), pass_event_(pass_event) {
    ++owner_.held_;
  }
  ~Pending() override { owner_.Withdraw(pass_event_); }

 private:
  FakeAddressChange& owner_;
  std::uintptr_t pass_event_;
};

Event FakeAddressChange::WSACreateEvent() {
  if (auto failure = script_.Take(FakeCall::kWSACreateEvent)) {
    wsa_last_error = failure->last_error;
    return Event();
  }
  return events_.CreateManualResetEvent();
}

ArmedNotification FakeAddressChange::NotifyAddrChange(const Event& pass_event) {
  if (auto scripted = script_.Take(FakeCall::kNotifyAddrChange)) {
    wsa_last_error = scripted->last_error;
    if (scripted->result != kIoPending) {
      return {scripted->result, nullptr};
    }
  } else {
    wsa_last_error = kIoPending;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  armed_events_.insert(pass_event.value());
  return {kIoPending, std::make_unique<Pending>(*this, pass_event.value())};
}

std::int32_t FakeAddressChange::WSAGetLastError() { return wsa_last_error; }

bool FakeAddressChange::ChangeAddresses() {
  std::lock_guard<std::mutex> lock(mutex_);
  const bool signalled = events_.SignalEach(armed_events_);
  armed_events_.clear();
  return signalled;
}

void FakeAddressChange::Withdraw(std::uintptr_t pass_event) {
  std::lock_guard<std::mutex> lock(mutex_);
  armed_events_.erase(pass_event);
  --held_;
}

std::size_t FakeAddressChange::PendingCount() {
  std::lock_guard<std::mutex> lock(mutex_);
  return armed_events_.size();
}

std::size_t FakeAddressChange::HeldCount() {
  std::lock_guard<std::mutex> lock(mutex_);
  return held_;
}

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::fake
