#pragma once
// An asynchronous reader/writer lock around a value, awaited on the event loop. Waiters are served
// in the order they asked: a writer that waits holds back every reader that asks after it, so a
// stream of readers never starves a writer.

#include <asio/awaitable.hpp>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "runtime/unique_function.hpp"

namespace kovix::runtime {

class RwLockCore {
 public:
  bool try_lock_shared();
  bool try_lock();
  // Complete once the lock has been granted to the caller.
  asio::awaitable<void> lock_shared();
  asio::awaitable<void> lock();
  void unlock_shared();
  void unlock();

 private:
  struct Waiter {
    bool writer;
    UniqueFunction<void()> resume;
  };
  asio::awaitable<void> wait(bool writer);
  void grant_locked(std::vector<UniqueFunction<void()>>& granted);

  std::mutex mutex_;
  std::size_t readers_ = 0;
  bool writer_ = false;
  std::deque<Waiter> waiters_;
};

template <typename T>
class AsyncRwLock {
 public:
  class ReadGuard {
   public:
    ReadGuard(ReadGuard&& other) noexcept : lock_(std::exchange(other.lock_, nullptr)) {}
    ReadGuard& operator=(ReadGuard&& other) noexcept {
      if (this != &other) {
        reset();
        lock_ = std::exchange(other.lock_, nullptr);
      }
      return *this;
    }
    ~ReadGuard() { reset(); }
    const T& operator*() const { return lock_->value_; }
    const T* operator->() const { return &lock_->value_; }
    // Releases the lock before the guard goes out of scope.
    void reset() {
      if (lock_) std::exchange(lock_, nullptr)->core_.unlock_shared();
    }

   private:
    friend class AsyncRwLock;
    explicit ReadGuard(AsyncRwLock* lock) : lock_(lock) {}
    AsyncRwLock* lock_;
  };

  class WriteGuard {
   public:
    WriteGuard(WriteGuard&& other) noexcept : lock_(std::exchange(other.lock_, nullptr)) {}
    WriteGuard& operator=(WriteGuard&& other) noexcept {
      if (this != &other) {
        reset();
        lock_ = std::exchange(other.lock_, nullptr);
      }
      return *this;
    }
    ~WriteGuard() { reset(); }
    T& operator*() const { return lock_->value_; }
    T* operator->() const { return &lock_->value_; }
    void reset() {
      if (lock_) std::exchange(lock_, nullptr)->core_.unlock();
    }

   private:
    friend class AsyncRwLock;
    explicit WriteGuard(AsyncRwLock* lock) : lock_(lock) {}
    AsyncRwLock* lock_;
  };

  template <typename... Args>
  explicit AsyncRwLock(Args&&... args) : value_(std::forward<Args>(args)...) {}
  AsyncRwLock(const AsyncRwLock&) = delete;
  AsyncRwLock& operator=(const AsyncRwLock&) = delete;

  asio::awaitable<ReadGuard> read() {
    co_await core_.lock_shared();
    co_return ReadGuard(this);
  }
  asio::awaitable<WriteGuard> write() {
    co_await core_.lock();
    co_return WriteGuard(this);
  }
  std::optional<ReadGuard> try_read() {
    if (!core_.try_lock_shared()) return std::nullopt;
    return ReadGuard(this);
  }
  std::optional<WriteGuard> try_write() {
    if (!core_.try_lock()) return std::nullopt;
    return WriteGuard(this);
  }

 private:
  RwLockCore core_;
  T value_;
};

}  // namespace kovix::runtime
