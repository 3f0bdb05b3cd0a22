#pragma once

#include <gtest/gtest.h>

#include "platform/fake/fake_platform.h"

namespace norvo::qvlibrary::nodeproxyresolver {

// Starts each test from the request fakes' defaults and checks that it left no handle open.
class FakePlatformTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake().winhttp.SetScript({});
    fake().registry.Clear();
    fake().language.Set(0x0409, 0x0409);
    fake().winhttp.TakeCalls();
    fake().registry.TakeCalls();
  }
  void TearDown() override {
    EXPECT_EQ(fake().winhttp.OpenSessions(), 0);
    EXPECT_EQ(fake().registry.OpenKeys(), 0);
  }
  static platform::fake::FakePlatform& fake() { return platform::fake::Fake(); }

  const platform::CallerContext caller{};
};

}  // namespace norvo::qvlibrary::nodeproxyresolver
