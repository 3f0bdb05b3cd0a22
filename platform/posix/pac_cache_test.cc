#include "platform/posix/pac_cache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace norvo::qvlibrary::nodeproxyresolver::platform::posix {
namespace {

using std::chrono::minutes;
using std::chrono::seconds;

TEST(PacCacheTest, NextStepFromWhatTheCacheHolds) {
  const SteadyTime now = SteadyTime() + minutes(100);
  const struct {
    const char* label;
    PacCacheState state;
    PacCacheStep step;
  } rows[] = {
      {"nothing yet", {false, true, {}}, PacCacheStep::kFetch},
      {"a fresh script", {true, false, now + seconds(1)}, PacCacheStep::kUseScript},
      {"a script gone stale", {true, false, now}, PacCacheStep::kFetch},
      {"a fresh script forgotten", {true, true, now + minutes(5)}, PacCacheStep::kFetch},
      {"a recent failure", {false, false, now + seconds(1)}, PacCacheStep::kFail},
      {"a failure whose retry time came", {false, false, now}, PacCacheStep::kFetch},
      {"a recent failure forgotten", {false, true, now + seconds(1)}, PacCacheStep::kFetch},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(NextPacCacheStep(row.state, now), row.step) << row.label;
  }
}

// A server scripted answer by answer, a clock moved by hand, and a loader that counts.
class PacCacheFixture : public ::testing::Test {
 protected:
  PacCache cache_{[this](const std::string& url) {
                    ++fetches_;
                    last_url_ = url;
                    PacFetchResult next = answers_.front();
                    if (answers_.size() > 1) answers_.pop_front();
                    return next;
                  },
                  [this](std::string text) -> std::shared_ptr<LoadedPac> {
                    ++loads_;
                    if (text == "bad") return nullptr;
                    return std::make_shared<LoadedPac>(nullptr, nullptr);
                  },
                  [this] { return now_; }};

  static PacFetchResult Script(std::string text, std::optional<seconds> max_age = std::nullopt) {
    return {std::move(text), "", max_age};
  }

  std::deque<PacFetchResult> answers_;
  SteadyTime now_ = SteadyTime() + minutes(1000);
  int fetches_ = 0;
  int loads_ = 0;
  std::string last_url_;
};

TEST_F(PacCacheFixture, OneFetchAndOneLoadUntilTheScriptGoesStale) {
  answers_ = {Script("a", seconds(60))};
  const PacCache::Lookup first = cache_.Get("http://h/p.pac");
  ASSERT_NE(first.script, nullptr);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(cache_.Get("http://h/p.pac").script, first.script);
  EXPECT_EQ(fetches_, 1);
  EXPECT_EQ(last_url_, "http://h/p.pac");
  now_ += seconds(60);
  // The same text again: fetched, not compiled again.
  EXPECT_EQ(cache_.Get("http://h/p.pac").script, first.script);
  EXPECT_EQ(fetches_, 2);
  EXPECT_EQ(loads_, 1);
  // Each URL has a script of its own.
  EXPECT_NE(cache_.Get("http://h/other.pac").script, first.script);
  EXPECT_EQ(fetches_, 3);
}

TEST_F(PacCacheFixture, WithoutCacheControlThirtyMinutesAtMostADay) {
  answers_ = {Script("a"), Script("b", seconds(7 * 24 * 3600))};
  cache_.Get("u");
  now_ += minutes(29);
  cache_.Get("u");
  EXPECT_EQ(fetches_, 1);
  now_ += minutes(1);
  cache_.Get("u");
  EXPECT_EQ(fetches_, 2);
  now_ += minutes(24 * 60);
  cache_.Get("u");
  EXPECT_EQ(fetches_, 3);
}

TEST_F(PacCacheFixture, ForgetFetchesAgainAndANewTextIsCompiled) {
  answers_ = {Script("a"), Script("b")};
  const auto first = cache_.Get("u").script;
  cache_.Forget();
  const auto second = cache_.Get("u").script;
  EXPECT_EQ(fetches_, 2);
  EXPECT_EQ(loads_, 2);
  EXPECT_NE(second, first);
  EXPECT_EQ(cache_.Get("u").script, second);
  EXPECT_EQ(fetches_, 2);
}

TEST_F(PacCacheFixture, TheLastGoodScriptOutlivesAFailedOrBadRefetch) {
  answers_ = {Script("a", seconds(0)), PacFetchResult::Failed("down"), Script("bad")};
  const auto good = cache_.Get("u").script;
  EXPECT_EQ(cache_.Get("u").script, good);  // stale at once: refetched, failed
  EXPECT_EQ(fetches_, 2);
  // The failure stands for a minute before the server is asked again.
  now_ += seconds(59);
  EXPECT_EQ(cache_.Get("u").script, good);
  EXPECT_EQ(fetches_, 2);
  now_ += seconds(1);
  EXPECT_EQ(cache_.Get("u").script, good);  // a text that does not load
  EXPECT_EQ(fetches_, 3);
  cache_.Forget();
  EXPECT_EQ(cache_.Get("u").script, good);
  EXPECT_EQ(fetches_, 4);
}

TEST_F(PacCacheFixture, AFailureWithoutAScriptIsRememberedUntilItsTimeOrAChange) {
  answers_ = {PacFetchResult::Failed("down"), Script("bad"), Script("a")};
  EXPECT_EQ(cache_.Get("u").error, PacCache::Error::kFetchFailed);
  EXPECT_EQ(cache_.Get("u").error, PacCache::Error::kFetchFailed);
  EXPECT_EQ(fetches_, 1);
  now_ += kPacRetryAfterFailure;
  const PacCache::Lookup bad = cache_.Get("u");
  EXPECT_EQ(bad.error, PacCache::Error::kBadScript);
  EXPECT_EQ(bad.script, nullptr);
  EXPECT_EQ(fetches_, 2);
  cache_.Forget();
  EXPECT_NE(cache_.Get("u").script, nullptr);
  EXPECT_EQ(fetches_, 3);
}

TEST(PacCacheThreadsTest, CallsThatComeDuringAFetchWaitForIt) {
  std::atomic<int> fetches{0};
  std::atomic<int> in_flight{0};
  std::atomic<int> most_in_flight{0};
  PacCache cache(
      [&](const std::string&) {
        ++fetches;
        most_in_flight = std::max(most_in_flight.load(), ++in_flight);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        --in_flight;
        return PacFetchResult{"a", "", std::nullopt};
      },
      [](std::string) { return std::make_shared<LoadedPac>(nullptr, nullptr); });
  const auto together = [](int count, const std::function<void()>& work) {
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i) threads.emplace_back(work);
    for (std::thread& thread : threads) thread.join();
  };
  std::atomic<int> answered{0};
  together(8, [&] { answered += cache.Get("u").script != nullptr; });
  EXPECT_EQ(answered, 8);
  EXPECT_EQ(fetches, 1);
  // Changes that come while calls run send them to the server again, one at a time.
  together(8, [&] {
    cache.Forget();
    answered += cache.Get("u").script != nullptr;
  });
  EXPECT_EQ(answered, 16);
  EXPECT_GT(fetches, 1);
  EXPECT_EQ(most_in_flight, 1);
}

}  // namespace
}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::posix
