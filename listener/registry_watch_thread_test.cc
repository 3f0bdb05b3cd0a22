#include "listener/registry_watch_thread.h"

#include <gtest/gtest.h>

#include "listener/listener_test_support.h"
#include "platform/fake/fake_platform_fixture.h"

namespace norvo::qvlibrary::nodeproxyresolver {
namespace {

using platform::fake::FakeCall;
using testing::ChangeOnceArmed;
using testing::MessageLog;

// Runs the registry watch against the fake until it ends by itself or `act` closes it.
template <typename Act>
std::vector<std::string> RunRegistryWatch(
    Act act, const std::function<void(platform::fake::FakeScript&)>& script = {}) {
  std::vector<std::string> messages = testing::RunWatch(WatchRegistry, act, script);
  return messages;
}

class RegistryWatchThread : public FakePlatformTest {};

TEST_F(RegistryWatchThread, ReportsEachChangeUntilClosed) {
  const auto messages = RunRegistryWatch([](auto& fake, auto& close_event, MessageLog& log) {
    ASSERT_TRUE(ChangeOnceArmed([&] { return fake.registry_watch.ChangeRegistry(); }));
    ASSERT_TRUE(log.WaitFor(1));
    ASSERT_TRUE(ChangeOnceArmed([&] { return fake.registry_watch.ChangeRegistry(); }));
    ASSERT_TRUE(log.WaitFor(2));
    fake.events.SetEvent(close_event);
  });
  EXPECT_EQ(messages, (std::vector<std::string>{"changed", "changed"}));
}

TEST_F(RegistryWatchThread, ClosingWhileNothingChangesReportsNothing) {
  const auto messages = RunRegistryWatch(
      [](auto& fake, auto& close_event, MessageLog&) { fake.events.SetEvent(close_event); });
  EXPECT_TRUE(messages.empty());
}

TEST_F(RegistryWatchThread, ReportsEachFailureWithItsTextAndEnds) {
  struct Case {
    const char* label;
    FakeCall call;
    platform::fake::FakeOutcome outcome;
    const char* text;
  };
  const Case cases[] = {
      {"open, status 2", FakeCall::kRegOpenKeyEx, {2, 0}, "Error in RegOpenKeyEx2"},
      {"open, negative status", FakeCall::kRegOpenKeyEx, {-5, 0}, "Error in RegOpenKeyEx-5"},
      {"change event", FakeCall::kCreateEvent, {0, 8}, "Error in CreateEvent 8"},
      {"close event", FakeCall::kDuplicateHandle, {0, 6}, "Error in accessing control event6"},
      {"arming",
       FakeCall::kRegNotifyChangeKeyValue,
       {1018, 0},
       "Error in RegNotifyChangeKeyValue1018"},
      {"wait", FakeCall::kWaitForEither, {0, 87}, "Error in WaitForSingleObject 87"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    fake().Reset();
    const auto messages = RunRegistryWatch([](auto&, auto&, MessageLog&) {},
                                           [&](auto& script) { script.Push(c.call, c.outcome); });
    EXPECT_EQ(messages, std::vector<std::string>{c.text});
  }
}

TEST_F(RegistryWatchThread, ReportsFailedClosesAfterTheCloseSignal) {
  struct Case {
    const char* label;
    FakeCall call;
    int successes_first;
    const char* text;
  };
  const Case cases[] = {
      {"key", FakeCall::kRegCloseKey, 0, "Error in RegCloseKey 5"},
      {"change event", FakeCall::kCloseHandle, 0, "Error in CloseHandle"},
      {"own close event", FakeCall::kCloseHandle, 1, "Error in CloseHandle"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    fake().Reset();
    const auto messages = RunRegistryWatch(
        [](auto& fake, auto& close_event, MessageLog&) { fake.events.SetEvent(close_event); },
        [&](auto& script) {
          for (int i = 0; i < c.successes_first; ++i) script.PushSuccess(c.call);
          script.Push(c.call, {0, 5});
        });
    EXPECT_EQ(messages, std::vector<std::string>{c.text});
  }
}

}  // namespace
}  // namespace norvo::qvlibrary::nodeproxyresolver
