#include "runtime/async_rwlock.hpp"

#include <asio/async_result.hpp>
#include <asio/use_awaitable.hpp>

#include "runtime/resume.hpp"

namespace kovix::runtime {

namespace {

void resume_all(std::vector<UniqueFunction<void()>>& granted) {
  for (auto& resume : granted) resume();
}

}  // namespace

bool RwLockCore::try_lock_shared() {
  std::lock_guard lock(mutex_);
  if (writer_ || !waiters_.empty()) return false;
  ++readers_;
  return true;
}

bool RwLockCore::try_lock() {
  std::lock_guard lock(mutex_);
  if (writer_ || readers_ != 0 || !waiters_.empty()) return false;
  writer_ = true;
  return true;
}

asio::awaitable<void> RwLockCore::lock_shared() {
  if (try_lock_shared()) co_return;
  co_await wait(false);
}

asio::awaitable<void> RwLockCore::lock() {
  if (try_lock()) co_return;
  co_await wait(true);
}

asio::awaitable<void> RwLockCore::wait(bool writer) {
  co_await asio::async_initiate<const asio::use_awaitable_t<>&, void()>(
      [this, writer](auto handler) {
        UniqueFunction<void()> resume = detail::make_resume(std::move(handler));
        std::vector<UniqueFunction<void()>> granted;
        {
          std::lock_guard lock(mutex_);
          waiters_.push_back({writer, std::move(resume)});
          // The holder may have released between the failed try and now.
          grant_locked(granted);
        }
        resume_all(granted);
      },
      asio::use_awaitable);
}

void RwLockCore::unlock_shared() {
  std::vector<UniqueFunction<void()>> granted;
  {
    std::lock_guard lock(mutex_);
    --readers_;
    grant_locked(granted);
  }
  resume_all(granted);
}

void RwLockCore::unlock() {
  std::vector<UniqueFunction<void()>> granted;
  {
    std::lock_guard lock(mutex_);
    writer_ = false;
    grant_locked(granted);
  }
  resume_all(granted);
}

// Ownership passes to a waiter here, before it resumes, so no later arrival can overtake it.
void RwLockCore::grant_locked(std::vector<UniqueFunction<void()>>& granted) {
  while (!waiters_.empty() && !writer_) {
    Waiter& front = waiters_.front();
    if (front.writer) {
      if (readers_ != 0) break;
      writer_ = true;
    } else {
      ++readers_;
    }
    granted.push_back(std::move(front.resume));
    waiters_.pop_front();
  }
}

}  // namespace kovix::runtime
