#include "support/parallel.hpp"

#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

namespace kovix {
namespace {

TEST(UsableCores, FollowsTheAffinityNotTheMachine) {
  // Affinity is per thread; a thread pinned to one core sees one.
  std::size_t seen = 0;
  std::thread pinned([&] {
    cpu_set_t all;
    CPU_ZERO(&all);
    ASSERT_EQ(sched_getaffinity(0, sizeof(all), &all), 0);
    int first = 0;
    while (!CPU_ISSET(first, &all)) ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof(one), &one), 0);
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

}  // namespace
}  // namespace kovix
