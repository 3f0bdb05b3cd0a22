#include "platform/fake/call_log.h"

#include <gtest/gtest.h>

#include <thread>
#include <utility>
#include <vector>

namespace norvo::qvlibrary::nodeproxyresolver::platform::fake {
namespace {

TEST(FakeRecordLog, GivesRecordsOldestFirstAndOnlyOnce) {
  RecordLog<int> log;
  EXPECT_TRUE(log.Take().empty());
  for (int i = 0; i < 5; ++i) log.Add(i);
  EXPECT_EQ(log.Take(), (std::vector<int>{0, 1, 2, 3, 4}));
  log.Add(7);
  EXPECT_EQ(log.Take(), std::vector<int>{7});
  EXPECT_TRUE(log.Take().empty());
}

// Threads record while another takes: every record arrives exactly once, and each thread's
// records in the order it made them.
TEST(FakeRecordLog, KeepsEveryThreadsRecordsInOrderWhileTaken) {
  constexpr int kThreads = 4;
  constexpr int kEach = 20000;
  RecordLog<std::pair<int, int>> log;
  std::vector<std::pair<int, int>> taken;
  std::vector<std::thread> writers;
  for (int thread = 0; thread < kThreads; ++thread) {
    writers.emplace_back([&log, thread] {
      for (int i = 0; i < kEach; ++i) log.Add({thread, i});
    });
  }
  for (int round = 0; round < 200; ++round) {
    for (auto& record : log.Take()) taken.push_back(record);
  }
  for (std::thread& writer : writers) writer.join();
  for (auto& record : log.Take()) taken.push_back(record);

  ASSERT_EQ(taken.size(), static_cast<size_t>(kThreads * kEach));
  std::vector<int> next(kThreads, 0);
  for (const auto& [thread, i] : taken) {
    ASSERT_EQ(i, next[thread]) << "thread " << thread;
    ++next[thread];
  }
}

}  // namespace
}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::fake
