#include "runtime/blocking_pool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace kovix::runtime {
namespace {

using namespace std::chrono_literals;

// A gate that jobs wait at until the test opens it.
class Gate {
 public:
  void wait() {
    std::unique_lock lock(mutex_);
    ++waiting_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return open_; });
  }
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  bool wait_for_waiters(int n) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 10s, [&] { return waiting_ >= n; });
  }
  int waiting() {
    std::lock_guard lock(mutex_);
    return waiting_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int waiting_ = 0;
  bool open_ = false;
};

template <typename Pred>
bool eventually(Pred pred) {
  for (int i = 0; i < 1000; ++i) {
    if (pred()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return pred();
}

TEST(BlockingPool, ThreadsGrowToTheBoundAndFurtherJobsQueue) {
  BlockingPool pool({.max_threads = 2, .idle_timeout = 10s});
  Gate gate;
  std::atomic<int> done{0};
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(pool.submit([&] {
      gate.wait();
      ++done;
    }));
  }
  ASSERT_TRUE(gate.wait_for_waiters(2));
  EXPECT_EQ(pool.thread_count(), 2u);
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(gate.waiting(), 2) << "a job beyond the bound must wait for a free thread";
  gate.open();
  EXPECT_TRUE(eventually([&] { return done == 4; }));
  EXPECT_EQ(pool.thread_count(), 2u);
}

TEST(BlockingPool, IdleThreadsEndAfterTheTimeout) {
  BlockingPool pool({.max_threads = 8, .idle_timeout = 30ms});
  std::atomic<int> done{0};
  for (int i = 0; i < 3; ++i) pool.submit([&] { ++done; });
  EXPECT_TRUE(eventually([&] { return done == 3; }));
  EXPECT_TRUE(eventually([&] { return pool.thread_count() == 0; }));
  // A pool whose threads have all ended starts new ones on demand.
  pool.submit([&] { ++done; });
  EXPECT_TRUE(eventually([&] { return done == 4; }));
}

TEST(BlockingPool, AnExceptionInAJobLeavesThePoolWorking) {
  BlockingPool pool({.max_threads = 1, .idle_timeout = 10s});
  std::atomic<bool> ran{false};
  pool.submit([] { throw std::runtime_error("job failure"); });
  pool.submit([&] { ran = true; });
  EXPECT_TRUE(eventually([&] { return ran.load(); }));
}

TEST(BlockingPool, ShutdownDiscardsQueuedJobsAndWaitsForRunningOnes) {
  BlockingPool pool({.max_threads = 1, .idle_timeout = 10s});
  Gate gate;
  std::atomic<bool> first_finished{false};
  std::atomic<bool> queued_ran{false};
  pool.submit([&] {
    gate.wait();
    std::this_thread::sleep_for(50ms);
    first_finished = true;
  });
  pool.submit([&] { queued_ran = true; });
  ASSERT_TRUE(gate.wait_for_waiters(1));
  std::thread opener([&] {
    std::this_thread::sleep_for(20ms);
    gate.open();
  });
  pool.shutdown();
  EXPECT_TRUE(first_finished) << "shutdown returned while a job was still running";
  EXPECT_FALSE(queued_ran);
  EXPECT_FALSE(pool.submit([&] { queued_ran = true; }));
  opener.join();
  EXPECT_FALSE(queued_ran);
}

// A bounded shutdown waits for running jobs until its deadline and no longer: past it they go on,
// and a later shutdown still waits for them.
TEST(BlockingPool, ShutdownUntilADeadlineLeavesALongJobRunning) {
  struct Case {
    bool job_ends_in_time;
    bool expected;
  };
  for (const Case c : {Case{true, true}, Case{false, false}}) {
    SCOPED_TRACE(c.job_ends_in_time);
    BlockingPool pool({.max_threads = 2, .idle_timeout = 10s});
    Gate gate;
    std::atomic<bool> finished{false};
    std::atomic<bool> queued_ran{false};
    pool.submit([&] {
      gate.wait();
      finished = true;
    });
    ASSERT_TRUE(gate.wait_for_waiters(1));
    if (c.job_ends_in_time) gate.open();
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(pool.shutdown_until(t0 + 200ms), c.expected);
    if (!c.expected) EXPECT_GE(std::chrono::steady_clock::now() - t0, 200ms);
    EXPECT_EQ(finished.load(), c.job_ends_in_time);
    EXPECT_FALSE(pool.submit([&] { queued_ran = true; }));
    gate.open();
    pool.shutdown();
    EXPECT_TRUE(finished);
    EXPECT_FALSE(queued_ran);
  }
}

}  // namespace
}  // namespace kovix::runtime
