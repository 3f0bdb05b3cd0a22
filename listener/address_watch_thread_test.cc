#include "listener/address_watch_thread.h"

#include <gtest/gtest.h>

#include "listener/listener_test_support.h"
#include "platform/fake/fake_platform_fixture.h"

namespace norvo::qvlibrary::nodeproxyresolver {
namespace {

using platform::DiagnosticStream;
using platform::fake::FakeCall;
using platform::fake::FakeOutcome;
using platform::fake::kSucceeds;
using testing::ChangeOnceArmed;
using testing::MessageLog;

// Runs the address watch against the fake until it ends by itself or `act` closes it.
template <typename Act>
std::vector<std::string> RunAddressWatch(
    Act act, const std::function<void(platform::fake::FakeScript&)>& script = {}) {
  std::vector<std::string> messages = testing::RunWatch(WatchAddresses, act, script);
  // No notification is left armed or held.
  EXPECT_EQ(platform::fake::Fake().address_change.PendingCount(), 0u);
  EXPECT_EQ(platform::fake::Fake().address_change.HeldCount(), 0u);
  return messages;
}

class AddressWatchThread : public FakePlatformTest {};

TEST_F(AddressWatchThread, ReportsEachChangeUntilClosedReleasingEachPass) {
  const auto messages = RunAddressWatch([](auto& fake, auto& close_event, MessageLog& log) {
    for (std::size_t count = 1; count <= 3; ++count) {
      ASSERT_TRUE(ChangeOnceArmed([&] { return fake.address_change.ChangeAddresses(); }));
      ASSERT_TRUE(log.WaitFor(count));
      // Once the next pass is armed, the earlier passes' events and notifications are gone:
      // only the test's close event, the thread's copy of it and this pass's event are open.
      while (fake.address_change.PendingCount() == 0) std::this_thread::yield();
      EXPECT_EQ(fake.events.OpenHandleCount(), 3u) << "after change " << count;
      EXPECT_EQ(fake.address_change.HeldCount(), 1u) << "after change " << count;
    }
    fake.events.SetEvent(close_event);
  });
  EXPECT_EQ(messages, std::vector<std::string>(3, "changed"));
}

TEST_F(AddressWatchThread, ClosingWithdrawsTheArmedNotificationAndReportsNothing) {
  const auto messages = RunAddressWatch([](auto& fake, auto& close_event, MessageLog&) {
    while (fake.address_change.PendingCount() == 0) std::this_thread::yield();
    fake.events.SetEvent(close_event);
  });
  EXPECT_TRUE(messages.empty());
}

TEST_F(AddressWatchThread, PendingResultCountsWhateverTheWinsockErrorSays) {
  // Some systems answer 997 but leave the Winsock last error at 0.
  fake().script.Push(FakeCall::kNotifyAddrChange, FakeOutcome::Status(997).WithLastError(0));
  const auto messages = RunAddressWatch([](auto& fake, auto& close_event, MessageLog& log) {
    ASSERT_TRUE(ChangeOnceArmed([&] { return fake.address_change.ChangeAddresses(); }));
    ASSERT_TRUE(log.WaitFor(1));
    fake.events.SetEvent(close_event);
  });
  EXPECT_EQ(messages, std::vector<std::string>{"changed"});
  EXPECT_TRUE(platform::fake::Fake().diagnostics.TakeLines().empty());
}

TEST_F(AddressWatchThread, FailedArmingPrintsOneLineAndReportsNothing) {
  struct Case {
    const char* label;
    FakeOutcome outcome;
    const char* line;
  };
  const Case cases[] = {
      {"error result", FakeOutcome::Status(50).WithLastError(10050),
       "NotifyAddrChange error...10050\n"},
      {"error result, error 0", FakeOutcome::Status(87).WithLastError(0),
       "NotifyAddrChange error...0\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    platform::fake::FakePlatform& fake = FakePlatformTest::fake();
    fake.Reset();
    fake.script.Push(FakeCall::kNotifyAddrChange, c.outcome);
    EXPECT_TRUE(RunAddressWatch([](auto&, auto&, MessageLog&) {}).empty());
    const auto lines = fake.diagnostics.TakeLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].stream, DiagnosticStream::kStandardOutput);
    EXPECT_EQ(lines[0].text, c.line);
  }
}

TEST_F(AddressWatchThread, ErrorResultWithPendingWinsockErrorStillArms) {
  fake().script.Push(FakeCall::kNotifyAddrChange, FakeOutcome::Status(1).WithLastError(997));
  const auto messages = RunAddressWatch(
      [](auto& fake, auto& close_event, MessageLog&) { fake.events.SetEvent(close_event); });
  EXPECT_TRUE(messages.empty());
  EXPECT_TRUE(platform::fake::Fake().diagnostics.TakeLines().empty());
}

TEST_F(AddressWatchThread, ReportsEachFailureWithItsText) {
  struct Case {
    const char* label;
    FakeCall call;
    bool closed_by_the_test;  // the failure comes only once the loop ends
    int successes_first;
    const char* text;
  };
  const Case cases[] = {
      {"close event", FakeCall::kDuplicateHandle, /*closed_by_the_test=*/false,
       /*successes_first=*/0, "Error in accessing control event6"},
      {"wait", FakeCall::kWaitForEither, /*closed_by_the_test=*/false, /*successes_first=*/0,
       "Error in WaitForMultipleObject 6"},
      {"pass event", FakeCall::kCloseHandle, /*closed_by_the_test=*/true, /*successes_first=*/0,
       "Error in closing address event handle"},
      {"own close event", FakeCall::kCloseHandle, /*closed_by_the_test=*/true,
       /*successes_first=*/1, "Error in closing thread control event handle"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    fake().Reset();
    const auto messages = RunAddressWatch(
        [&](auto& fake, auto& close_event, MessageLog&) {
          if (c.closed_by_the_test) fake.events.SetEvent(close_event);
        },
        [&](auto& script) {
          for (int i = 0; i < c.successes_first; ++i) script.Push(c.call, kSucceeds);
          script.Push(c.call, FakeOutcome::LastError(6));
        });
    EXPECT_EQ(messages, std::vector<std::string>{c.text});
  }
}

}  // namespace
}  // namespace norvo::qvlibrary::nodeproxyresolver
