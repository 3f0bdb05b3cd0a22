#include "negotiate/negotiate_context.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "platform/fake/fake_platform_fixture.h"

namespace norvo::qvlibrary::nodeproxyresolver {
namespace {

using platform::fake::NegotiateScript;

// The claim and the close on this thread, the step on another, as the glue runs them; the
// sanitizer builds run these too.
class NegotiateContextTest : public FakePlatformTest {
 protected:
  static platform::fake::FakeNegotiate& negotiate() { return fake().negotiate; }

  static std::future<NegotiateStep> RunOnAnotherThread(NegotiateContext& context,
                                                       std::vector<uint8_t> challenge = {}) {
    return std::async(std::launch::async,
                      [&context, challenge] { return context.RunStep(challenge); });
  }

  // Until the step is inside the package (it records its call before it waits).
  static void WaitUntilAcquiring() {
    for (;;) {
      for (const auto& call : negotiate().TakeCalls()) {
        if (call.operation == "AcquireCredentialsHandle") return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
};

TEST_F(NegotiateContextTest, CloseDuringAStepLeavesTheHandlesToTheStepWhichReleasesThem) {
  NegotiateContext context("HTTP/proxy", "u", "secret", "D");
  negotiate().HoldWork();
  ASSERT_FALSE(context.BeginStep(false).has_value());
  auto step = RunOnAnotherThread(context);
  WaitUntilAcquiring();
  EXPECT_EQ(context.BeginStep(false), std::optional<std::string>(kStepRunningError));
  context.Close();
  negotiate().ReleaseWork();
  const NegotiateStep outcome = step.get();
  EXPECT_EQ(outcome.error, "");
  EXPECT_FALSE(outcome.done);
  EXPECT_EQ(negotiate().OpenHandles(), 0);
  EXPECT_EQ(context.BeginStep(true), std::optional<std::string>(kContextClosedError));
}

TEST_F(NegotiateContextTest, LegsAlternateBetweenThreadsUntilDoneThenStepsAreRefused) {
  NegotiateScript script;
  script.continue_status = platform::kSecIContinueNeeded;
  script.continue_token_length = 12;
  negotiate().SetScript(script);
  NegotiateContext context("HTTP/proxy", "", "", "");
  ASSERT_FALSE(context.BeginStep(false).has_value());
  EXPECT_FALSE(RunOnAnotherThread(context).get().done);
  ASSERT_FALSE(context.BeginStep(true).has_value());
  const NegotiateStep second = RunOnAnotherThread(context, {1, 2, 3}).get();
  EXPECT_EQ(second.error, "");
  EXPECT_FALSE(second.done);
  script.continue_status = platform::kSecEOk;
  script.continue_token_length = 0;
  negotiate().SetScript(script);
  ASSERT_FALSE(context.BeginStep(true).has_value());
  const NegotiateStep last = RunOnAnotherThread(context, {4}).get();
  EXPECT_TRUE(last.done);
  EXPECT_EQ(last.token, "");
  EXPECT_EQ(context.BeginStep(true), std::optional<std::string>(kContextDoneError));
  EXPECT_EQ(negotiate().OpenHandles(), 2);  // Until the context goes.
}

}  // namespace
}  // namespace norvo::qvlibrary::nodeproxyresolver
