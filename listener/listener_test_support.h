#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "listener/change_callback.h"
#include "listener/watch_end.h"
#include "platform/fake/fake_platform.h"
#include "platform/platform.h"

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

// The body of a watch thread, as the listener start runs it.
using WatchBody = void (*)(ChangeCallback, const platform::Event&, WatchEnd&, platform::Services&);

// Runs `body` on its own thread against the fake until it ends by itself or is closed by `act`,
// and returns what it reported. `script` runs once the test's close event exists, so its
// failures reach the thread only. Every event the run made must be released by then.
template <typename Act>
std::vector<std::string> RunWatch(WatchBody body, Act act,
                                  const std::function<void(platform::fake::FakeScript&)>& script) {
  platform::fake::FakePlatform& fake = platform::fake::Fake();
  MessageLog log;
  WatchEnd end;
  end.ended = false;
  {
    platform::Event close_event = fake.events.CreateManualResetEvent();
    if (script) script(fake.script);
    std::thread thread(body, log.Callback(), std::cref(close_event), std::ref(end),
                       std::ref(platform::System()));
    act(fake, close_event, log);
    thread.join();
    EXPECT_TRUE(end.ended);
  }
  EXPECT_EQ(fake.events.OpenHandleCount(), 0u);
  return log.Messages();
}

}  // namespace norvo::qvlibrary::nodeproxyresolver::testing
