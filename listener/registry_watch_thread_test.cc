#include "listener/registry_watch_thread.h"

#include <gtest/gtest.h>

#include "listener/listener_test_support.h"
#include "platform/fake/fake_platform_fixture.h"

namespace norvo::qvlibrary::nodeproxyresolver {
namespace {

using platform::fake::FakeCall;
using platform::fake::FakeOutcome;
using platform::fake::kSucceeds;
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
    FakeOutcome outcome;
    const char* text;
  };
  const Case cases[] = {
      {"open, status 2", FakeCall::kRegOpenKeyEx, FakeOutcome::Status(2), "Error in RegOpenKeyEx2"},
      {"open, negative status", FakeCall::kRegOpenKeyEx, FakeOutcome::Status(-5),
       "Error in RegOpenKeyEx-5"},
      {"change event", FakeCall::kCreateEvent, FakeOutcome::LastError(8), "Error in CreateEvent 8"},
      {"close event", FakeCall::kDuplicateHandle, FakeOutcome::LastError(6),
       "Error in accessing control event6"},
      {"arming", FakeCall::kRegNotifyChangeKeyValue, FakeOutcome::Status(1018),
       "Error in RegNotifyChangeKeyValue1018"},
      {"wait", FakeCall::kWaitForEither, FakeOutcome::LastError(87),
       "Error in WaitForSingleObject 87"},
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
      {"key", FakeCall::kRegCloseKey, /*successes_first=*/0, "Error in RegCloseKey 5"},
      {"change event", FakeCall::kCloseHandle, /*successes_first=*/0, "Error in CloseHandle"},
      {"own close event", FakeCall::kCloseHandle, /*successes_first=*/1, "Error in CloseHandle"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    fake().Reset();
    const auto messages = RunRegistryWatch(
        [](auto& fake, auto& close_event, MessageLog&) { fake.events.SetEvent(close_event); },
        [&](auto& script) {
          for (int i = 0; i < c.successes_first; ++i) script.Push(c.call, kSucceeds);
          script.Push(c.call, FakeOutcome::LastError(5));
        });
    EXPECT_EQ(messages, std::vector<std::string>{c.text});
  }
}

}  // namespace
}  // namespace norvo::qvlibrary::nodeproxyresolver
