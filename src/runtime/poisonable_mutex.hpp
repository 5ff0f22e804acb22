#pragma once
// A blocking mutex around a value that is poisoned when an exception escapes while it is held, so
// that later users do not work on state that may have been left half-changed. Every later lock
// reports `kPoisoned`; the users then give up on what they wanted to do.

#include <atomic>
#include <exception>
#include <mutex>
#include <utility>

#include "support/result.hpp"

namespace kovix::runtime {

enum class LockError {
  kPoisoned,    // an earlier holder failed with an exception
  kWouldBlock,  // try_lock only: another holder has it
};

template <typename T>
class PoisonableMutex {
 public:
  class Guard {
   public:
    Guard(Guard&& other) noexcept
        : owner_(std::exchange(other.owner_, nullptr)), exceptions_at_lock_(other.exceptions_at_lock_) {}
    Guard& operator=(Guard&&) = delete;
    ~Guard() {
      if (!owner_) return;
      if (std::uncaught_exceptions() > exceptions_at_lock_) owner_->poisoned_ = true;
      owner_->mutex_.unlock();
    }
    T& operator*() const { return owner_->value_; }
    T* operator->() const { return &owner_->value_; }

   private:
    friend class PoisonableMutex;
    explicit Guard(PoisonableMutex* owner) : owner_(owner), exceptions_at_lock_(std::uncaught_exceptions()) {}
    PoisonableMutex* owner_;
    int exceptions_at_lock_;
  };

  template <typename... Args>
  explicit PoisonableMutex(Args&&... args) : value_(std::forward<Args>(args)...) {}
  PoisonableMutex(const PoisonableMutex&) = delete;
  PoisonableMutex& operator=(const PoisonableMutex&) = delete;

  // Waits for the mutex.
  Result<Guard, LockError> lock() {
    waiting_.fetch_add(1, std::memory_order_relaxed);
    mutex_.lock();
    waiting_.fetch_sub(1, std::memory_order_relaxed);
    return checked();
  }

  // How many threads wait in lock() now: a long holder may let them go first.
  int waiting() const { return waiting_.load(std::memory_order_relaxed); }

  // Takes the mutex only when it is free.
  Result<Guard, LockError> try_lock() {
    if (!mutex_.try_lock()) return Err(LockError::kWouldBlock);
    return checked();
  }

  bool is_poisoned() const {
    std::lock_guard lock(mutex_);
    return poisoned_;
  }

 private:
  Result<Guard, LockError> checked() {
    if (poisoned_) {
      mutex_.unlock();
      return Err(LockError::kPoisoned);
    }
    return Guard(this);
  }

  mutable std::mutex mutex_;
  std::atomic<int> waiting_{0};
  bool poisoned_ = false;  // written and read only with mutex_ held
  T value_;
};

}  // namespace kovix::runtime
