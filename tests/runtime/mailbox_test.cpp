#include "runtime/mailbox.hpp"

#include <gtest/gtest.h>

#include <asio/io_context.hpp>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace kovix::runtime {
namespace {

using namespace std::chrono_literals;

// Deliveries made on other threads run on the loop thread, each thread's in the order it made
// them, and none is lost while several threads push at once.
TEST(Mailbox, DeliveriesFromOtherThreadsRunOnTheLoopInTheirOrder) {
  asio::io_context io(1);
  Mailbox mailbox(io);
  constexpr int kThreads = 4;
  constexpr int kEach = 500;
  std::vector<std::vector<Mailbox::Ticket>> tickets(kThreads);
  for (auto& own : tickets)
    for (int i = 0; i < kEach; ++i) own.push_back(mailbox.expect());
  const auto loop_thread = std::this_thread::get_id();
  std::vector<std::vector<int>> seen(kThreads);
  int off_loop = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        tickets[t][i].deliver([&, t, i] {
          if (std::this_thread::get_id() != loop_thread) ++off_loop;
          seen[t].push_back(i);
        });
      }
    });
  }
  io.run();  // returns once every ticket has been delivered and run
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(off_loop, 0);
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(seen[t].size(), static_cast<std::size_t>(kEach)) << "thread " << t;
    for (int i = 0; i < kEach; ++i) ASSERT_EQ(seen[t][i], i) << "thread " << t;
  }
}

// The loop waits for a ticket until it is delivered or dropped, and not longer: an event loop
// with nothing else to do still runs out of work.
TEST(Mailbox, TheLoopWaitsForEachTicketUntilItIsDeliveredOrDropped) {
  asio::io_context io(1);
  Mailbox mailbox(io);
  io.run();
  io.restart();  // nothing expected: run() returned at once

  Mailbox::Ticket delivered = mailbox.expect();
  Mailbox::Ticket dropped = mailbox.expect();
  Mailbox::Ticket replaced = mailbox.expect();
  bool ran = false;
  std::atomic<int> steps{0};
  std::thread other([&] {
    std::this_thread::sleep_for(20ms);
    delivered.deliver([&] { ran = true; });
    std::this_thread::sleep_for(20ms);
    ++steps;
    { Mailbox::Ticket gone = std::move(dropped); }
    std::this_thread::sleep_for(20ms);
    ++steps;
    replaced = Mailbox::Ticket();
  });
  io.run();
  EXPECT_EQ(steps.load(), 2) << "the loop stopped waiting before the last ticket was dropped";
  other.join();
  EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace kovix::runtime
