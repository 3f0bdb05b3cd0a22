#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <thread>

#include "platform/fake/fake_platform.h"

namespace norvo::qvlibrary::nodeproxyresolver {

namespace platform::fake {

inline void PrintTo(const FakeLedger& ledger, std::ostream* out) {
  *out << "{sessions " << ledger.sessions << ", keys " << ledger.keys << ", handles "
       << ledger.handles << ", threads " << ledger.threads << ", notifications "
       << ledger.notifications << ", held notifications " << ledger.held_notifications
       << ", security handles " << ledger.security_handles << ", certificate handles "
       << ledger.certificate_handles << "}";
}

}  // namespace platform::fake

// Starts each test from every fake's defaults and checks at its end that every ledger is empty.
class FakePlatformTest : public ::testing::Test {
 protected:
  void SetUp() override { fake().Reset(); }
  void TearDown() override {
    // A detached thread counts itself out just after its body signals that it is done.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (fake().threads.RunningCount() != 0 && std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(fake().Ledger(), platform::fake::FakeLedger()) << "the test left something open";
  }
  static platform::fake::FakePlatform& fake() { return platform::fake::Fake(); }

  const platform::CallerContext caller{};
};

}  // namespace norvo::qvlibrary::nodeproxyresolver
