#pragma once
// An unbounded multi-producer, single-consumer channel. Senders may live on any thread and never
// wait; the receiver awaits on the event loop. The channel closes when the last sender is gone, or
// when it is sealed (senders may live on, but what they send is dropped); sends after the receiver
// is gone are dropped without a word.

#include <asio/async_result.hpp>
#include <asio/awaitable.hpp>
#include <asio/use_awaitable.hpp>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "runtime/resume.hpp"
#include "runtime/unique_function.hpp"

namespace kovix::runtime {

namespace detail {

template <typename T>
struct ChannelState {
  std::mutex mutex;
  std::deque<T> queue;
  std::size_t senders = 0;
  bool receiver_alive = true;
  bool sealed = false;  // closed for every sender: the receiver gets what is queued, then the end
  UniqueFunction<void(std::optional<T>)> waiter;  // set while the receiver awaits an empty queue
};

}  // namespace detail

template <typename T>
class Receiver;
template <typename T>
class WeakSender;

template <typename T>
class Sender {
 public:
  Sender() = default;
  Sender(const Sender& other) : state_(other.state_) { add_ref(); }
  Sender(Sender&& other) noexcept : state_(std::move(other.state_)) {}
  Sender& operator=(const Sender& other) {
    if (this != &other) {
      release();
      state_ = other.state_;
      add_ref();
    }
    return *this;
  }
  Sender& operator=(Sender&& other) noexcept {
    if (this != &other) {
      release();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  ~Sender() { release(); }

  // A handle that does not keep the channel open.
  WeakSender<T> weak() const;

  // Never waits. False when the value was dropped (no receiver any more).
  bool send(T value) const {
    if (!state_) return false;
    UniqueFunction<void(std::optional<T>)> waiter;
    {
      std::lock_guard lock(state_->mutex);
      if (!state_->receiver_alive || state_->sealed) return false;
      if (state_->waiter) {
        waiter = std::move(state_->waiter);
      } else {
        state_->queue.push_back(std::move(value));
        return true;
      }
    }
    waiter(std::optional<T>(std::move(value)));
    return true;
  }

 private:
  template <typename U>
  friend std::pair<Sender<U>, Receiver<U>> make_channel();
  friend class WeakSender<T>;
  explicit Sender(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) { add_ref(); }
  struct Adopt {};
  // Takes over a count already added for it.
  Sender(std::shared_ptr<detail::ChannelState<T>> state, Adopt) : state_(std::move(state)) {}

  void add_ref() {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    ++state_->senders;
  }
  void release() {
    if (!state_) return;
    UniqueFunction<void(std::optional<T>)> waiter;
    {
      std::lock_guard lock(state_->mutex);
      if (--state_->senders == 0) waiter = std::move(state_->waiter);
    }
    if (waiter) waiter(std::nullopt);
    state_.reset();
  }

  std::shared_ptr<detail::ChannelState<T>> state_;
};

template <typename T>
class Receiver {
 public:
  Receiver() = default;
  Receiver(Receiver&&) noexcept = default;
  Receiver& operator=(Receiver&& other) noexcept {
    if (this != &other) {
      close();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  ~Receiver() { close(); }

  // The next value, or nothing once the channel is closed and empty. One receive at a time.
  asio::awaitable<std::optional<T>> receive() {
    if (auto value = try_receive()) co_return value;
    if (!state_) co_return std::nullopt;
    auto state = state_;
    co_return co_await asio::async_initiate<const asio::use_awaitable_t<>&, void(std::optional<T>)>(
        [state](auto handler) {
          UniqueFunction<void(std::optional<T>)> resume = detail::make_resume(std::move(handler));
          std::unique_lock lock(state->mutex);
          // A value may have arrived from another thread since try_receive.
          if (!state->queue.empty()) {
            std::optional<T> value(std::move(state->queue.front()));
            state->queue.pop_front();
            lock.unlock();
            resume(std::move(value));
          } else if (state->senders == 0 || state->sealed) {
            lock.unlock();
            resume(std::nullopt);
          } else {
            state->waiter = std::move(resume);
          }
        },
        asio::use_awaitable);
  }

  // A value already queued, without waiting.
  std::optional<T> try_receive() {
    if (!state_) return std::nullopt;
    std::lock_guard lock(state_->mutex);
    if (state_->queue.empty()) return std::nullopt;
    std::optional<T> value(std::move(state_->queue.front()));
    state_->queue.pop_front();
    return value;
  }

  // Ends receiving: queued values are dropped and later sends are refused.
  void close() {
    if (!state_) return;
    std::deque<T> dropped;
    {
      std::lock_guard lock(state_->mutex);
      state_->receiver_alive = false;
      dropped.swap(state_->queue);
    }
    state_.reset();
  }

 private:
  template <typename U>
  friend std::pair<Sender<U>, Receiver<U>> make_channel();
  explicit Receiver(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}

  std::shared_ptr<detail::ChannelState<T>> state_;
};

// Sends while some Sender is still alive; it does not count as one, so the channel closes when the
// last Sender is gone even while weak handles remain (for holders that outlive what they report
// to, such as a loaded engine's logger).
template <typename T>
class WeakSender {
 public:
  WeakSender() = default;

  // A Sender while the channel is open; none once every Sender is gone or the receiver is.
  std::optional<Sender<T>> lock() const {
    std::shared_ptr<detail::ChannelState<T>> state = state_.lock();
    if (!state) return std::nullopt;
    {
      std::lock_guard guard(state->mutex);
      if (state->senders == 0 || !state->receiver_alive || state->sealed) return std::nullopt;
      ++state->senders;
    }
    return Sender<T>(std::move(state), typename Sender<T>::Adopt{});
  }
  // Closes the channel for every sender, strong or weak, alive or to come: their sends are dropped
  // from now on. The receiver still gets what was queued before, then the end.
  void seal() const {
    std::shared_ptr<detail::ChannelState<T>> state = state_.lock();
    if (!state) return;
    UniqueFunction<void(std::optional<T>)> waiter;
    {
      std::lock_guard guard(state->mutex);
      state->sealed = true;
      waiter = std::move(state->waiter);
    }
    if (waiter) waiter(std::nullopt);
  }
  // False when the value was dropped (the channel is closed).
  bool send(T value) const {
    std::optional<Sender<T>> sender = lock();
    return sender && sender->send(std::move(value));
  }

 private:
  friend class Sender<T>;
  explicit WeakSender(std::weak_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}

  std::weak_ptr<detail::ChannelState<T>> state_;
};

template <typename T>
WeakSender<T> Sender<T>::weak() const {
  return WeakSender<T>(state_);
}

template <typename T>
std::pair<Sender<T>, Receiver<T>> make_channel() {
  auto state = std::make_shared<detail::ChannelState<T>>();
  return {Sender<T>(state), Receiver<T>(state)};
}

}  // namespace kovix::runtime
