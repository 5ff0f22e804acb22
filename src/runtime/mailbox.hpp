#pragma once
// The way other threads hand finished work back to the event loop without a lock. A thread that
// posts to the loop through Asio takes the loop's scheduler mutex and wakes the loop while it holds
// it; when that thread runs at a low priority and loses its core there, the loop waits for it.
// Here a finished job is pushed onto a lock-free list and the loop is woken through an event
// descriptor afterwards: the loop never waits for the thread that finished.
//
// The loop keeps a wait on the descriptor only while it expects deliveries (one `Ticket` each),
// so an event loop with nothing else to do still runs out of work.

#include <asio/io_context.hpp>
#include <asio/posix/stream_descriptor.hpp>
#include <atomic>
#include <cstddef>
#include <utility>

#include "runtime/unique_function.hpp"

namespace kovix::runtime {

class Mailbox {
 public:
  explicit Mailbox(asio::io_context& io);
  // Deliveries not yet taken are dropped, unrun.
  ~Mailbox();
  Mailbox(const Mailbox&) = delete;
  Mailbox& operator=(const Mailbox&) = delete;

  // One delivery to come. Made on the loop thread; delivered from any thread, once. A ticket
  // dropped undelivered delivers nothing, so that the loop stops waiting for it.
  class Ticket {
   public:
    Ticket() = default;
    Ticket(Ticket&& other) noexcept : mailbox_(std::exchange(other.mailbox_, nullptr)) {}
    Ticket& operator=(Ticket&& other) noexcept;
    ~Ticket();
    // Whether it is still to be delivered.
    explicit operator bool() const { return mailbox_ != nullptr; }
    // Runs `fn` on the loop thread, as a handler of its own.
    void deliver(UniqueFunction<void()> fn);

   private:
    friend class Mailbox;
    explicit Ticket(Mailbox* mailbox) : mailbox_(mailbox) {}
    Mailbox* mailbox_ = nullptr;
  };

  // On the loop thread only.
  Ticket expect();
  asio::io_context& context() { return io_; }

 private:
  struct Node {
    UniqueFunction<void()> fn;
    Node* next = nullptr;
  };
  void push(UniqueFunction<void()> fn);
  void arm();
  void take();

  asio::io_context& io_;
  asio::posix::stream_descriptor wake_;
  int fd_ = -1;
  std::atomic<Node*> head_{nullptr};
  std::size_t expected_ = 0;  // loop thread only, as is armed_
  bool armed_ = false;
};

}  // namespace kovix::runtime
