#include "runtime/channel.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "runtime/runtime.hpp"

namespace kovix::runtime {
namespace {

TEST(Channel, DeliversInSendOrderAndClosesWhenTheLastSenderIsGone) {
  Runtime rt;
  auto [tx, rx] = make_channel<std::string>();
  std::vector<std::string> got;
  bool closed = false;
  rt.block_on([&, rx = std::move(rx)]() mutable -> asio::awaitable<void> {
    {
      Sender<std::string> copy = tx;
      copy.send("a");
      tx.send("b");
    }
    tx.send("c");
    tx = Sender<std::string>();  // the last sender is gone
    while (auto v = co_await rx.receive()) got.push_back(*v);
    closed = true;
  }());
  EXPECT_EQ(got, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_TRUE(closed);
}

TEST(Channel, SendersOnOtherThreadsWakeTheWaitingReceiver) {
  Runtime rt;
  auto [tx, rx] = make_channel<int>();
  constexpr int kThreads = 4;
  constexpr int kPerThread = 500;
  std::vector<std::vector<int>> per_thread(kThreads);
  rt.block_on([&, rx = std::move(rx), tx = std::move(tx)]() mutable -> asio::awaitable<void> {
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([t, sender = tx] {
        for (int i = 0; i < kPerThread; ++i) sender.send(t * kPerThread + i);
      });
    }
    tx = Sender<int>();
    while (auto v = co_await rx.receive()) per_thread[*v / kPerThread].push_back(*v % kPerThread);
    for (auto& th : threads) th.join();
  }());
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(per_thread[t].size(), static_cast<std::size_t>(kPerThread)) << "thread " << t;
    for (int i = 0; i < kPerThread; ++i) ASSERT_EQ(per_thread[t][i], i) << "thread " << t << " out of order";
  }
}

TEST(Channel, SendsAfterTheReceiverIsGoneAreDropped) {
  auto [tx, rx] = make_channel<int>();
  EXPECT_TRUE(tx.send(1));
  rx = Receiver<int>();
  EXPECT_FALSE(tx.send(2));
  Sender<int> copy = tx;
  EXPECT_FALSE(copy.send(3));
}

// A weak handle sends while a Sender lives, but does not keep the channel open: the receiver
// ends when the last Sender is gone, and the weak handle's sends are dropped from then on.
TEST(Channel, AWeakSenderNeitherKeepsTheChannelOpenNorSendsAfterItCloses) {
  Runtime rt;
  auto [tx, rx] = make_channel<int>();
  WeakSender<int> weak = tx.weak();
  std::vector<int> got;
  bool closed = false;
  bool sent_after = true;
  rt.block_on([&, rx = std::move(rx)]() mutable -> asio::awaitable<void> {
    EXPECT_TRUE(weak.send(1));
    tx.send(2);
    EXPECT_TRUE(weak.lock().has_value());
    tx = Sender<int>();
    sent_after = weak.send(3);
    while (auto v = co_await rx.receive()) got.push_back(*v);
    closed = true;
  }());
  EXPECT_EQ(got, (std::vector<int>{1, 2}));
  EXPECT_TRUE(closed);
  EXPECT_FALSE(sent_after);
  EXPECT_FALSE(weak.lock().has_value());
  EXPECT_FALSE(WeakSender<int>().send(4));
}

// Sealing ends the channel while Senders still live: what was queued comes out, then the end;
// sends after it, strong or weak, are dropped. A receiver waiting on an empty channel wakes.
TEST(Channel, ASealedChannelEndsAfterWhatWasQueued) {
  for (const bool waiting : {false, true}) {
    SCOPED_TRACE(waiting);
    Runtime rt;
    auto [tx, rx] = make_channel<int>();
    WeakSender<int> weak = tx.weak();
    std::vector<int> got;
    bool closed = false;
    rt.block_on([&, rx = std::move(rx)]() mutable -> asio::awaitable<void> {
      tx.send(1);
      tx.send(2);
      if (waiting) {
        got.push_back(*co_await rx.receive());
        got.push_back(*co_await rx.receive());
        // Sealed from a pool thread while the receiver waits.
        spawn_blocking([weak] { weak.seal(); });
      } else {
        weak.seal();
        EXPECT_FALSE(tx.send(3));
      }
      while (auto v = co_await rx.receive()) got.push_back(*v);
      closed = true;
    }());
    EXPECT_EQ(got, (std::vector<int>{1, 2}));
    EXPECT_TRUE(closed);
    EXPECT_FALSE(tx.send(4));
    EXPECT_FALSE(weak.send(5));
    EXPECT_FALSE(weak.lock().has_value());
  }
}

}  // namespace
}  // namespace kovix::runtime
