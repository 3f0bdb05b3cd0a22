#include "listener/proxy_settings_listener.h"

#include <gtest/gtest.h>

#include <memory>

#include "listener/listener_test_support.h"
#include "platform/fake/fake_platform_fixture.h"

namespace norvo::qvlibrary::nodeproxyresolver {
namespace {

using platform::fake::FakeCall;
using platform::fake::FakeOutcome;
using platform::fake::kSucceeds;
using testing::ChangeOnceArmed;
using testing::MessageLog;

// Nothing of a stopped listener stays behind: threads, handles, armed notifications.
void ExpectNothingLeft() {
  platform::fake::FakePlatform& fake = platform::fake::Fake();
  EXPECT_EQ(fake.threads.RunningCount(), 0u);
  EXPECT_EQ(fake.events.OpenHandleCount(), 0u);
  EXPECT_EQ(fake.address_change.PendingCount(), 0u);
}

class ProxySettingsListener : public FakePlatformTest {};

TEST_F(ProxySettingsListener, StopRightAfterStartWaitsForBothThreads) {
  MessageLog log;
  auto witness = std::make_shared<int>(0);
  ChangeCallback callback = [witness, sink = log.Callback()](const std::string& text) {
    sink(text);
  };
  EXPECT_EQ(StartProxySettingsListener(std::move(callback)), StartOutcome::kStarted);
  StopProxySettingsListener();
  // Both threads' copies of the callback, and the stored one, are gone once the stop returns.
  EXPECT_EQ(witness.use_count(), 1);
  EXPECT_TRUE(log.Messages().empty());
  ExpectNothingLeft();
}

TEST_F(ProxySettingsListener, EachWatcherReportsToTheCallbackOfItsStart) {
  platform::fake::FakePlatform& fake = FakePlatformTest::fake();
  MessageLog first;
  MessageLog second;
  MessageLog third;
  ASSERT_EQ(StartProxySettingsListener(first.Callback()), StartOutcome::kStarted);
  EXPECT_EQ(StartProxySettingsListener(second.Callback()), StartOutcome::kCallbackReplaced);
  EXPECT_EQ(first.Messages(), std::vector<std::string>{kDuplicateCallMessage});
  ASSERT_TRUE(ChangeOnceArmed([&] { return fake.registry_watch.ChangeRegistry(); }));
  ASSERT_TRUE(ChangeOnceArmed([&] { return fake.address_change.ChangeAddresses(); }));
  ASSERT_TRUE(first.WaitFor(3));
  EXPECT_EQ(StartProxySettingsListener(third.Callback()), StartOutcome::kCallbackReplaced);
  StopProxySettingsListener();
  EXPECT_EQ(first.Messages(),
            (std::vector<std::string>{kDuplicateCallMessage, "changed", "changed"}));
  EXPECT_EQ(second.Messages(), std::vector<std::string>{kDuplicateCallMessage});
  EXPECT_TRUE(third.Messages().empty());
  ExpectNothingLeft();
}

TEST_F(ProxySettingsListener, ADroppedStoredCallbackLeavesTheThreadsAndIsReplacedQuietly) {
  platform::fake::FakePlatform& fake = FakePlatformTest::fake();
  MessageLog first;
  MessageLog second;
  MessageLog third;
  auto witness = std::make_shared<int>(0);
  ASSERT_EQ(StartProxySettingsListener(first.Callback()), StartOutcome::kStarted);
  ASSERT_EQ(StartProxySettingsListener(
                [witness, sink = second.Callback()](const std::string& text) { sink(text); }),
            StartOutcome::kCallbackReplaced);
  DropStoredProxySettingsCallback();
  EXPECT_EQ(witness.use_count(), 1);
  EXPECT_EQ(StartProxySettingsListener(third.Callback()), StartOutcome::kCallbackReplaced);
  ASSERT_TRUE(ChangeOnceArmed([&] { return fake.registry_watch.ChangeRegistry(); }));
  ASSERT_TRUE(first.WaitFor(2));
  StopProxySettingsListener();
  EXPECT_EQ(first.Messages(), (std::vector<std::string>{kDuplicateCallMessage, "changed"}));
  EXPECT_TRUE(second.Messages().empty());
  EXPECT_TRUE(third.Messages().empty());
  ExpectNothingLeft();
}

TEST_F(ProxySettingsListener, StopWithoutARunReturnsAtOnce) {
  StopProxySettingsListener();
  MessageLog log;
  ASSERT_EQ(StartProxySettingsListener(log.Callback()), StartOutcome::kStarted);
  StopProxySettingsListener();
  StopProxySettingsListener();
  ExpectNothingLeft();
}

TEST_F(ProxySettingsListener, FailedStartCleansUpAndALaterStartWorks) {
  // The first creation is the registry thread's, the second the address thread's.
  for (int successes_first : {0, 1}) {
    SCOPED_TRACE(successes_first == 0 ? "registry thread" : "address thread");
    platform::fake::FakePlatform& fake = FakePlatformTest::fake();
    fake.Reset();
    if (successes_first == 1) fake.script.Push(FakeCall::kStartThread, kSucceeds);
    fake.script.Push(FakeCall::kStartThread, FakeOutcome::Failure());
    MessageLog failed;
    auto witness = std::make_shared<int>(0);
    EXPECT_EQ(StartProxySettingsListener(
                  [witness, sink = failed.Callback()](const std::string& text) { sink(text); }),
              StartOutcome::kFailed);
    EXPECT_EQ(failed.Messages(), std::vector<std::string>{kThreadCreationFailedMessage});
    EXPECT_EQ(witness.use_count(), 1);  // nothing holds the failed start's callback
    ExpectNothingLeft();
    StopProxySettingsListener();

    MessageLog later;
    ASSERT_EQ(StartProxySettingsListener(later.Callback()), StartOutcome::kStarted);
    ASSERT_TRUE(ChangeOnceArmed([&] { return fake.registry_watch.ChangeRegistry(); }));
    ASSERT_TRUE(later.WaitFor(1));
    StopProxySettingsListener();
    EXPECT_EQ(later.Messages(), std::vector<std::string>{"changed"});
    ExpectNothingLeft();
  }
}

TEST_F(ProxySettingsListener, AThreadThatEndedOnAnErrorLeavesTheOtherListening) {
  platform::fake::FakePlatform& fake = FakePlatformTest::fake();
  fake.script.Push(FakeCall::kRegOpenKeyEx, FakeOutcome::Status(2));
  MessageLog log;
  ASSERT_EQ(StartProxySettingsListener(log.Callback()), StartOutcome::kStarted);
  ASSERT_TRUE(log.WaitFor(1));
  ASSERT_TRUE(ChangeOnceArmed([&] { return fake.address_change.ChangeAddresses(); }));
  ASSERT_TRUE(log.WaitFor(2));
  StopProxySettingsListener();
  EXPECT_EQ(log.Messages(), (std::vector<std::string>{"Error in RegOpenKeyEx2", "changed"}));
  ExpectNothingLeft();
}

TEST_F(ProxySettingsListener, ThousandStartStopCyclesLeaveNothingBehind) {
  MessageLog log;
  for (int cycle = 0; cycle < 1000; ++cycle) {
    ASSERT_EQ(StartProxySettingsListener(log.Callback()), StartOutcome::kStarted);
    StopProxySettingsListener();
  }
  ExpectNothingLeft();
}

}  // namespace
}  // namespace norvo::qvlibrary::nodeproxyresolver
