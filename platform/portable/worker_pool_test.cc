#include "platform/portable/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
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
  gate.changed.notify_all();
}

// A burst of items reaches as many threads as the pool has, whether the threads are yet to be
// started or asleep after earlier work: each thread that takes an item sends the next one.
TEST(WorkerPool, RunsItemsSideBySideUpToItsThreadsAndFinishesQueuedWorkWhenDestroyed) {
  Gate gate;
  {
    WorkerPool pool(3);
    for (const char* threads : {"new", "sleeping"}) {
      SCOPED_TRACE(threads);
      const int ran_before = gate.ran;
      for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(pool.QueueUserWorkItem(&WaitAtGate, &gate, kTransferImpersonation));
      }
      std::unique_lock<std::mutex> lock(gate.mutex);
      // Three items block at once, so they cannot be running one after another.
      ASSERT_TRUE(
          gate.changed.wait_for(lock, std::chrono::seconds(10), [&] { return gate.inside == 3; }));
      lock.unlock();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      lock.lock();
      EXPECT_EQ(gate.inside, 3) << "more threads than the pool may have";
      if (threads == std::string("sleeping")) {
        break;  // The pool's destructor lets the rest run.
      }
      gate.open = true;
      gate.changed.notify_all();
      ASSERT_TRUE(gate.changed.wait_for(lock, std::chrono::seconds(10),
                                        [&] { return gate.ran == ran_before + 5; }));
      lock.unlock();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the threads fall asleep
      lock.lock();
      gate.open = false;
      gate.inside = 0;
    }
    std::lock_guard<std::mutex> lock(gate.mutex);
    gate.open = true;
    gate.changed.notify_all();
  }
  EXPECT_EQ(gate.ran, 10);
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
