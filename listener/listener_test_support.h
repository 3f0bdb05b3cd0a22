#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "listener/change_callback.h"
#include "platform/fake/fake_platform.h"

namespace norvo::qvlibrary::nodeproxyresolver::testing {

// Collects the messages a callback receives, from any thread.
class MessageLog {
 public:
  ChangeCallback Callback() {
    return [this](const std::string& text) {
      std::lock_guard<std::mutex> lock(mutex_);
      messages_.push_back(text);
      arrived_.notify_all();
    };
  }

  std::vector<std::string> Messages() {
    std::lock_guard<std::mutex> lock(mutex_);
    return messages_;
  }

  // Waits (a generous bound, only against a hang) until `count` messages have arrived.
  bool WaitFor(std::size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return arrived_.wait_for(lock, std::chrono::seconds(10),
                             [&] { return messages_.size() >= count; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<std::string> messages_;
};

// Polls a fake's change trigger until a watch thread has armed its notification.
template <typename Change>
bool ChangeOnceArmed(Change change) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!change()) {
    if (std::chrono::steady_clock::now() > give_up) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

inline platform::fake::FakePlatform& FreshFake() {
  platform::fake::FakePlatform& fake = platform::fake::Fake();
  fake.script.Clear();
  fake.diagnostics.TakeLines();
  return fake;
}

}  // namespace norvo::qvlibrary::nodeproxyresolver::testing
