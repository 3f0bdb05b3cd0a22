#include "platform/fake/script.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace norvo::qvlibrary::nodeproxyresolver::platform::fake {
namespace {

enum class Call { kOpen, kRead };

// Queued outcomes go once each, oldest first, then the standing one answers; a call's script
// never leaks into another call's, and Clear brings back the neutral answer.
TEST(FakeScriptTemplate, QueuedOutcomesComeFirstThenTheStandingOne) {
  Script<Call, std::string> script;
  EXPECT_EQ(script.Take(Call::kOpen), "");

  script.SetDefault(Call::kOpen, "standing");
  script.Push(Call::kOpen, "first");
  script.Push(Call::kOpen, "second");
  script.Push(Call::kRead, "read");
  std::vector<std::string> answers;
  for (int i = 0; i < 4; ++i) answers.push_back(script.Take(Call::kOpen));
  EXPECT_EQ(answers, (std::vector<std::string>{"first", "second", "standing", "standing"}));
  EXPECT_EQ(script.Take(Call::kRead), "read");
  EXPECT_EQ(script.Take(Call::kRead), "");

  script.Push(Call::kOpen, "dropped");
  script.Clear();
  EXPECT_EQ(script.Take(Call::kOpen), "");
}

}  // namespace
}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::fake
