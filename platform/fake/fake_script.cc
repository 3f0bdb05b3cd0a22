#include "platform/fake/fake_script.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform::fake {

void FakeScript::Push(FakeCall call, FakeOutcome outcome) {
  std::lock_guard<std::mutex> lock(mutex_);
  outcomes_[call].push_back(outcome);
}

void FakeScript::PushSuccess(FakeCall call) {
  std::lock_guard<std::mutex> lock(mutex_);
  outcomes_[call].push_back(std::nullopt);
}

std::optional<FakeOutcome> FakeScript::Take(FakeCall call) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = outcomes_.find(call);
  if (found == outcomes_.end() || found->second.empty()) {
    return std::nullopt;
  }
  std::optional<FakeOutcome> outcome = found->second.front();
  found->second.pop_front();
  return outcome;
}

void FakeScript::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  outcomes_.clear();
}

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::fake
