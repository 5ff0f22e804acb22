#include "runtime/async_rwlock.hpp"

#include <gtest/gtest.h>

#include <asio/steady_timer.hpp>
#include <string>
#include <vector>

#include "runtime/runtime.hpp"

namespace kovix::runtime {
namespace {

using namespace std::chrono_literals;

asio::awaitable<void> sleep_for(std::chrono::milliseconds d) {
  asio::steady_timer timer(co_await asio::this_coro::executor, d);
  co_await timer.async_wait(asio::use_awaitable);
}

TEST(AsyncRwLock, ReadersShareAndAWriterExcludesThem) {
  Runtime rt;
  AsyncRwLock<int> lock(0);
  std::vector<std::string> events;
  rt.block_on([&]() -> asio::awaitable<void> {
    auto r1 = co_await lock.read();
    auto r2 = lock.try_read();
    EXPECT_TRUE(r2.has_value()) << "a second reader must get in while only readers hold the lock";
    EXPECT_FALSE(lock.try_write().has_value());
    auto writer =
        spawn([](AsyncRwLock<int>* lock, std::vector<std::string>* events) -> asio::awaitable<void> {
          auto w = co_await lock->write();
          events->push_back("writer in");
          *w = 7;
        }(&lock, &events));
    co_await sleep_for(10ms);
    events.push_back("readers out");
    r1.reset();
    r2.reset();
    co_await writer.join();
    auto r3 = co_await lock.read();
    EXPECT_EQ(*r3, 7);
  }());
  EXPECT_EQ(events, (std::vector<std::string>{"readers out", "writer in"}));
}

TEST(AsyncRwLock, AWaitingWriterHoldsBackLaterReaders) {
  using Lock = AsyncRwLock<std::string>;
  using Events = std::vector<std::string>;
  Runtime rt;
  AsyncRwLock<std::string> lock;
  std::vector<std::string> events;
  rt.block_on([&]() -> asio::awaitable<void> {
    auto first = co_await lock.read();
    auto writer = spawn([](Lock* lock, Events* events) -> asio::awaitable<void> {
      auto w = co_await lock->write();
      events->push_back("writer");
      *w = "written";
      co_await sleep_for(5ms);
    }(&lock, &events));
    co_await sleep_for(5ms);  // the writer is now waiting
    EXPECT_FALSE(lock.try_read().has_value()) << "a reader overtook a waiting writer";
    auto late_reader = spawn([](Lock* lock, Events* events) -> asio::awaitable<void> {
      auto r = co_await lock->read();
      events->push_back("late reader saw " + *r);
    }(&lock, &events));
    co_await sleep_for(5ms);
    events.push_back("first reader out");
    first.reset();
    co_await writer.join();
    co_await late_reader.join();
  }());
  EXPECT_EQ(events, (std::vector<std::string>{"first reader out", "writer", "late reader saw written"}));
}

TEST(AsyncRwLock, WritersAreServedInArrivalOrder) {
  Runtime rt;
  AsyncRwLock<std::vector<int>> lock;
  rt.block_on([&]() -> asio::awaitable<void> {
    auto held = co_await lock.write();
    std::vector<JoinHandle> tasks;
    for (int i = 0; i < 5; ++i) {
      tasks.push_back(spawn([](AsyncRwLock<std::vector<int>>* lock, int i) -> asio::awaitable<void> {
        auto w = co_await lock->write();
        w->push_back(i);
      }(&lock, i)));
      co_await sleep_for(1ms);
    }
    held.reset();
    for (auto& t : tasks) co_await t.join();
    auto r = co_await lock.read();
    EXPECT_EQ(*r, (std::vector<int>{0, 1, 2, 3, 4}));
  }());
}

}  // namespace
}  // namespace kovix::runtime
