#include "support/parallel.hpp"

#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace kovix {
namespace {

// Pins the calling thread to the first core it may use: usable_cores() is 1 on it then.
void pin_to_one_core() {
  cpu_set_t all;
  CPU_ZERO(&all);
  ASSERT_EQ(sched_getaffinity(0, sizeof(all), &all), 0);
  int first = 0;
  while (!CPU_ISSET(first, &all)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof(one), &one), 0);
}

TEST(UsableCores, FollowsTheAffinityNotTheMachine) {
  // Affinity is per thread; a thread pinned to one core sees one.
  std::size_t seen = 0;
  std::thread pinned([&] {
    pin_to_one_core();
    seen = usable_cores();
  });
  pinned.join();
  EXPECT_EQ(seen, 1u);
  EXPECT_GE(usable_cores(), 1u);
}

TEST(ParallelFor, CallsEveryIndexOnce) {
  for (std::size_t count : {0u, 1u, 7u, 1000u}) {
    std::vector<std::atomic<int>> calls(count);
    parallel_for(count, [&](std::size_t i) { ++calls[i]; });
    for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(calls[i].load(), 1) << "index " << i << " of " << count;
  }
}

// Counts the threads that ever ran an index: each constructs its own `Born` on its first one.
std::atomic<int> births{0};
struct Born {
  Born() { ++births; }
};
thread_local Born born;

TEST(ParallelFor, KeepsItsThreadsFromCallToCall) {
  auto run_calls = [] {
    for (int c = 0; c < 50; ++c) {
      parallel_for(64, [](std::size_t) {
        static_cast<void>(&born);
        std::this_thread::yield();
      });
    }
  };
  run_calls();
  const int after_first = births.load();
  EXPECT_LE(after_first, static_cast<int>(usable_cores()));
  // Threads started for each call would be born again in every call.
  run_calls();
  EXPECT_EQ(births.load(), after_first);
}

TEST(ParallelFor, RethrowsTheFirstFailureAfterTheOthersStopped) {
  for (bool one_core : {true, false}) {
    SCOPED_TRACE(one_core ? "on one core" : "on every core");
    std::atomic<int> running{0};
    std::atomic<int> started{0};
    auto call = [&] {
      try {
        parallel_for(10'000, [&](std::size_t i) {
          ++running;
          ++started;
          if (i == 20) {
            --running;
            throw std::runtime_error("index 20");
          }
          --running;
        });
        ADD_FAILURE() << "nothing was thrown";
      } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "index 20");
      }
      // Every call had returned before parallel_for did.
      EXPECT_EQ(running.load(), 0);
    };
    if (one_core) {
      std::thread pinned([&] {
        pin_to_one_core();
        call();
      });
      pinned.join();
      // Indices are taken in order, and none after the one that failed.
      EXPECT_EQ(started.load(), 21);
    } else {
      call();
    }
  }
}

TEST(ParallelFor, CallsMadeInsideACallAndFromSeveralThreadsAllEnd) {
  std::atomic<int> inner{0};
  std::vector<std::thread> callers;
  for (int t = 0; t < 4; ++t) {
    callers.emplace_back(
        [&] { parallel_for(8, [&](std::size_t) { parallel_for(8, [&](std::size_t) { ++inner; }); }); });
  }
  for (auto& caller : callers) caller.join();
  EXPECT_EQ(inner.load(), 4 * 8 * 8);
}

TEST(ParallelFor, RunsAfterOnEveryThreadThatTookPart) {
  std::mutex mutex;
  std::set<std::thread::id> worked, finished;
  parallel_for(
      256,
      [&](std::size_t) {
        std::this_thread::yield();
        std::lock_guard lock(mutex);
        worked.insert(std::this_thread::get_id());
      },
      [&] {
        std::lock_guard lock(mutex);
        finished.insert(std::this_thread::get_id());
      });
  // A thread may join when no index is left, and then runs `after` alone.
  for (const auto& id : worked) EXPECT_TRUE(finished.count(id));
}

}  // namespace
}  // namespace kovix
