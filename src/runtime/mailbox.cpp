#include "runtime/mailbox.hpp"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <system_error>

namespace kovix::runtime {

Mailbox::Mailbox(asio::io_context& io) : io_(io), wake_(io) {
  fd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
  wake_.assign(fd_);
}

Mailbox::~Mailbox() {
  std::error_code ignored;
  wake_.close(ignored);
  Node* node = head_.exchange(nullptr, std::memory_order_acquire);
  while (node != nullptr) {
    std::unique_ptr<Node> owned(node);
    node = node->next;
  }
}

Mailbox::Ticket& Mailbox::Ticket::operator=(Ticket&& other) noexcept {
  if (this != &other) {
    if (mailbox_ != nullptr) mailbox_->push({});
    mailbox_ = std::exchange(other.mailbox_, nullptr);
  }
  return *this;
}

Mailbox::Ticket::~Ticket() {
  if (mailbox_ != nullptr) mailbox_->push({});
}

void Mailbox::Ticket::deliver(UniqueFunction<void()> fn) {
  if (mailbox_ == nullptr) return;
  std::exchange(mailbox_, nullptr)->push(std::move(fn));
}

Mailbox::Ticket Mailbox::expect() {
  ++expected_;
  arm();
  return Ticket(this);
}

void Mailbox::push(UniqueFunction<void()> fn) {
  auto* node = new Node{std::move(fn), head_.load(std::memory_order_relaxed)};
  while (
      !head_.compare_exchange_weak(node->next, node, std::memory_order_release, std::memory_order_relaxed)) {
  }
  // Every push wakes the loop: one whose pusher lost its core between the two steps is taken
  // along by the next one.
  const std::uint64_t one = 1;
  while (::write(fd_, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

void Mailbox::arm() {
  if (armed_ || expected_ == 0) return;
  armed_ = true;
  wake_.async_wait(asio::posix::descriptor_base::wait_read, [this](const std::error_code& error) {
    armed_ = false;
    if (error) return;  // closed: the mailbox is going away
    take();
    arm();
  });
}

void Mailbox::take() {
  // The counter is reset before the list is taken: a push after this wakes the loop again.
  std::uint64_t count = 0;
  while (::read(fd_, &count, sizeof count) < 0 && errno == EINTR) {
  }
  Node* node = head_.exchange(nullptr, std::memory_order_acquire);
  Node* in_order = nullptr;  // the list holds the latest first
  while (node != nullptr) {
    Node* next = node->next;
    node->next = in_order;
    in_order = node;
    node = next;
  }
  while (in_order != nullptr) {
    std::unique_ptr<Node> owned(in_order);
    in_order = in_order->next;
    --expected_;
    if (owned->fn) owned->fn();
  }
}

}  // namespace kovix::runtime
