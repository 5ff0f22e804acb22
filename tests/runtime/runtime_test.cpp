#include "runtime/runtime.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <asio/steady_timer.hpp>
#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/parallel.hpp"

namespace kovix::runtime {
namespace {

using namespace std::chrono_literals;

TEST(RunBlocking, RunsOffTheLoopThreadAndResumesOnIt) {
  Runtime rt;
  auto loop_thread = std::this_thread::get_id();
  std::thread::id job_thread;
  std::thread::id resumed_thread;
  int result = 0;
  rt.block_on([&]() -> asio::awaitable<void> {
    result = co_await run_blocking([&] {
      job_thread = std::this_thread::get_id();
      return 42;
    });
    resumed_thread = std::this_thread::get_id();
  }());
  EXPECT_EQ(result, 42);
  EXPECT_NE(job_thread, loop_thread);
  EXPECT_EQ(resumed_thread, loop_thread);
}

// Background work yields the cores to the loop and to the blocking pool, which reads the input
// and writes the answers: its threads run at a lower priority, the blocking pool's at the loop's.
TEST(RunBackground, RunsOnThreadsOfLowerPriority) {
  Runtime rt;
  errno = 0;
  const int loop = ::getpriority(PRIO_PROCESS, 0);
  ASSERT_EQ(errno, 0);
  int blocking = 0;
  int background = 0;
  rt.block_on([&]() -> asio::awaitable<void> {
    blocking = co_await run_blocking([] { return ::getpriority(PRIO_PROCESS, 0); });
    background = co_await run_background([] { return ::getpriority(PRIO_PROCESS, 0); });
  }());
  EXPECT_EQ(blocking, loop);
  EXPECT_EQ(background, std::min(loop + 10, 19));
}

// Jobs started while every background thread is busy wait for one: the background pool keeps no
// more threads than there are cores (two at the least), while the blocking pool grows past that.
TEST(RunBackground, KeepsNoMoreThreadsThanCores) {
  Runtime rt;
  const std::size_t bound = std::max<std::size_t>(2, usable_cores());
  std::mutex mutex;
  std::condition_variable changed;
  bool open = false;
  std::size_t started = 0;
  std::size_t finished = 0;
  const auto job = [&] {
    std::unique_lock lock(mutex);
    ++started;
    changed.notify_all();
    changed.wait(lock, [&] { return open; });
    ++finished;
    changed.notify_all();
  };
  const std::size_t jobs = bound + 3;
  for (std::size_t i = 0; i < jobs; ++i) ASSERT_TRUE(rt.background_pool().submit(job));
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, 10s, [&] { return started == bound; }));
  }
  std::this_thread::sleep_for(50ms);
  {
    std::lock_guard lock(mutex);
    EXPECT_EQ(started, bound) << "a job beyond the bound must wait for a free background thread";
  }
  EXPECT_EQ(rt.background_pool().thread_count(), bound);
  for (std::size_t i = 0; i < jobs; ++i) ASSERT_TRUE(rt.blocking_pool().submit(job));
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, 10s, [&] { return started == bound + jobs; }));
    open = true;
    changed.notify_all();
    ASSERT_TRUE(changed.wait_for(lock, 10s, [&] { return finished == 2 * jobs; }));
  }
  EXPECT_EQ(rt.blocking_pool().thread_count(), jobs);
}

TEST(RunBlocking, CarriesAnExceptionBackToTheAwaiter) {
  Runtime rt;
  std::string caught;
  rt.block_on([&]() -> asio::awaitable<void> {
    try {
      co_await run_blocking([]() -> int { throw std::runtime_error("engine failed"); });
    } catch (const std::runtime_error& e) {
      caught = e.what();
    }
    try {
      co_await run_blocking([] { throw std::invalid_argument("void job failed"); });
    } catch (const std::invalid_argument& e) {
      caught += "|" + std::string(e.what());
    }
  }());
  EXPECT_EQ(caught, "engine failed|void job failed");
}

TEST(RunBlocking, MoveOnlyResultsAndManyConcurrentJobs) {
  Runtime rt;
  std::vector<int> results(50, 0);
  rt.block_on([&]() -> asio::awaitable<void> {
    std::vector<JoinHandle> tasks;
    // A coroutine lambda's captures die with the closure, so spawned tasks take parameters.
    auto task = [](int i, int* out) -> asio::awaitable<void> {
      auto p = co_await run_blocking([i] {
        std::this_thread::sleep_for(1ms);
        return std::make_unique<int>(i * 2);
      });
      *out = *p;
    };
    for (int i = 0; i < 50; ++i) tasks.push_back(spawn(task(i, &results[i])));
    for (auto& t : tasks) co_await t.join();
  }());
  for (int i = 0; i < 50; ++i) EXPECT_EQ(results[i], i * 2) << "task " << i;
}

TEST(Spawn, StartsTheTaskLaterNeverInline) {
  Runtime rt;
  std::vector<std::string> events;
  rt.block_on([&]() -> asio::awaitable<void> {
    auto handle = spawn([](std::vector<std::string>* events) -> asio::awaitable<void> {
      events->push_back("task");
      co_return;
    }(&events));
    events.push_back("after spawn");
    co_await handle.join();
    events.push_back("joined");
  }());
  EXPECT_EQ(events, (std::vector<std::string>{"after spawn", "task", "joined"}));
}

TEST(Spawn, JoinRethrowsAndBlockOnRethrows) {
  Runtime rt;
  std::string caught;
  rt.block_on([&]() -> asio::awaitable<void> {
    auto handle = spawn([]() -> asio::awaitable<void> {
      throw std::runtime_error("task failed");
      co_return;
    }());
    try {
      co_await handle.join();
    } catch (const std::runtime_error& e) {
      caught = e.what();
    }
  }());
  EXPECT_EQ(caught, "task failed");
  EXPECT_THROW(rt.block_on([]() -> asio::awaitable<void> {
    throw std::logic_error("main failed");
    co_return;
  }()),
               std::logic_error);
}

TEST(Runtime, BlockOnWaitsForWorkThatIsNotYetTheLoops) {
  // The main task waits on a timer set from a blocking job; the loop must not run dry meanwhile.
  Runtime rt;
  bool finished = false;
  rt.block_on([&]() -> asio::awaitable<void> {
    asio::steady_timer timer(co_await asio::this_coro::executor, 20ms);
    co_await timer.async_wait(asio::use_awaitable);
    co_await run_blocking([] { std::this_thread::sleep_for(20ms); });
    finished = true;
  }());
  EXPECT_TRUE(finished);
}

TEST(Runtime, SpawnBlockingIsNotAwaited) {
  std::atomic<bool> ran{false};
  {
    Runtime rt;
    rt.block_on([&]() -> asio::awaitable<void> {
      EXPECT_TRUE(spawn_blocking([&] {
        std::this_thread::sleep_for(30ms);
        ran = true;
      }));
      co_return;
    }());
    // Destroying the runtime waits for the running job.
  }
  EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace kovix::runtime
