#include "platform/portable/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace norvo::qvlibrary::nodeproxyresolver::platform::portable {
namespace {

struct Gate {
  std::mutex mutex;
  std::condition_variable changed;
  int inside = 0;
  bool open = false;
  std::atomic<int> ran{0};
};

void WaitAtGate(void* context) {
  auto& gate = *static_cast<Gate*>(context);
  std::unique_lock<std::mutex> lock(gate.mutex);
  ++gate.inside;
  gate.changed.notify_all();
  gate.changed.wait(lock, [&] { return gate.open; });
  ++gate.ran;
}

TEST(WorkerPool, RunsItemsSideBySideUpToItsThreadsAndFinishesQueuedWorkWhenDestroyed) {
  Gate gate;
  {
    WorkerPool pool(3);
    for (int i = 0; i < 5; ++i) {
      ASSERT_TRUE(pool.QueueUserWorkItem(&WaitAtGate, &gate, kTransferImpersonation));
    }
    std::unique_lock<std::mutex> lock(gate.mutex);
    // Three items block at once, so they cannot be running one after another.
    ASSERT_TRUE(
        gate.changed.wait_for(lock, std::chrono::seconds(10), [&] { return gate.inside == 3; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(gate.inside, 3) << "more threads than the pool may have";
    gate.open = true;
    gate.changed.notify_all();
  }
  EXPECT_EQ(gate.ran, 5);
}

TEST(WorkerPool, AtExitStartsNoQueuedItemAndTellsWhetherOneStillRuns) {
  EXPECT_FALSE(WorkerPool(1).StopStartingWork()) << "an idle pool runs nothing";
  Gate gate;
  {
    WorkerPool pool(1);
    ASSERT_TRUE(pool.QueueUserWorkItem(&WaitAtGate, &gate, 0));
    ASSERT_TRUE(pool.QueueUserWorkItem(&WaitAtGate, &gate, 0));
    {
      std::unique_lock<std::mutex> lock(gate.mutex);
      ASSERT_TRUE(
          gate.changed.wait_for(lock, std::chrono::seconds(10), [&] { return gate.inside == 1; }));
    }
    EXPECT_TRUE(pool.StopStartingWork()) << "the first item is still running";
    EXPECT_FALSE(pool.QueueUserWorkItem(&WaitAtGate, &gate, 0)) << "work accepted during exit";
    {
      std::lock_guard<std::mutex> lock(gate.mutex);
      gate.open = true;
    }
    gate.changed.notify_all();
  }
  EXPECT_EQ(gate.ran, 1) << "the queued item started once exit had begun";
}

}  // namespace
}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::portable
