#include "platform/posix/wpad_detector.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <vector>

namespace norvo::qvlibrary::nodeproxyresolver::platform::posix {
namespace {

using Status = LookupAnswer::Status;

struct FakeNetwork {
  std::vector<std::string> names{"wpad.a.corp.example", "wpad.corp.example"};
  std::set<std::string> resolving;
  int rounds = 0;
  int lookups = 0;

  WpadResolver Resolver() {
    return {[this] { return names; },
            [this](const std::vector<std::string>& asked) {
              ++rounds;
              std::vector<LookupAnswer> answers;
              for (const std::string& name : asked) {
                ++lookups;
                answers.push_back(
                    {resolving.count(name) ? Status::kFound : Status::kNoAnswer, name, {}});
              }
              return answers;
            }};
  }
};

TEST(WpadDetectorTest, AMissCostsOneRoundOfLookupsUntilTheNetworkChanges) {
  FakeNetwork network;
  WpadDetector detector(network.Resolver());
  int fetches = 0;
  const auto usable = [&](const std::string&) { return ++fetches, true; };
  for (int i = 0; i < 1000; ++i) EXPECT_EQ(detector.Detect(usable), std::nullopt);
  EXPECT_EQ(network.rounds, 1);
  EXPECT_EQ(network.lookups, 2);
  EXPECT_EQ(fetches, 0);

  network.resolving = {"wpad.corp.example"};
  detector.Forget();
  EXPECT_EQ(detector.Detect(usable), "http://wpad.corp.example/wpad.dat");
  EXPECT_EQ(detector.Detect(usable), "http://wpad.corp.example/wpad.dat");
  EXPECT_EQ(network.rounds, 2);
  EXPECT_EQ(fetches, 1);
}

TEST(WpadDetectorTest, WithoutChangesTheOutcomeStandsFifteenMinutes) {
  FakeNetwork network;
  auto now = std::chrono::steady_clock::time_point() + std::chrono::hours(1);
  WpadDetector detector(network.Resolver(), [&] { return now; });
  const auto usable = [](const std::string&) { return true; };
  detector.Detect(usable);
  now += WpadDetector::kMaxRemembered - std::chrono::seconds(1);
  detector.Detect(usable);
  EXPECT_EQ(network.rounds, 1);
  now += std::chrono::seconds(1);
  detector.Detect(usable);
  EXPECT_EQ(network.rounds, 2);
}

TEST(WpadDetectorTest, TheFirstNameThatResolvesWithAUsableScript) {
  FakeNetwork network;
  network.resolving = {"wpad.a.corp.example", "wpad.corp.example"};
  WpadDetector detector(network.Resolver());
  std::vector<std::string> tried;
  const auto first_fails = [&](const std::string& url) {
    tried.push_back(url);
    return tried.size() > 1;
  };
  EXPECT_EQ(detector.Detect(first_fails), "http://wpad.corp.example/wpad.dat");
  EXPECT_EQ(tried, (std::vector<std::string>{"http://wpad.a.corp.example/wpad.dat",
                                             "http://wpad.corp.example/wpad.dat"}));
}

TEST(WpadDetectorTest, AChangeDuringARoundIsNotLost) {
  FakeNetwork network;
  WpadDetector* detector_in_round = nullptr;
  WpadResolver resolver = network.Resolver();
  const auto look_up = resolver.look_up;
  resolver.look_up = [&](const std::vector<std::string>& names) {
    if (network.rounds == 0) detector_in_round->Forget();
    return look_up(names);
  };
  WpadDetector detector(resolver);
  detector_in_round = &detector;
  const auto usable = [](const std::string&) { return true; };
  detector.Detect(usable);
  detector.Detect(usable);
  detector.Detect(usable);
  EXPECT_EQ(network.rounds, 2);
}

}  // namespace
}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::posix
