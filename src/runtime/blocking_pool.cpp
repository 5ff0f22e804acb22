#include "runtime/blocking_pool.hpp"

#include <sys/resource.h>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <system_error>

namespace kovix::runtime {

namespace {

void run_job(BlockingPool::Job& job) {
  try {
    job();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kovix-analyzer: a blocking job failed: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "kovix-analyzer: a blocking job failed\n");
  }
}

void join_all(std::vector<std::thread>& threads) {
  for (auto& t : threads) {
    if (t.joinable()) t.join();
  }
}

}  // namespace

BlockingPool::BlockingPool(BlockingPoolOptions options) : options_(options) {
  if (options_.max_threads == 0) options_.max_threads = 1;
}

BlockingPool::~BlockingPool() { shutdown(); }

bool BlockingPool::submit(Job job) {
  std::vector<std::thread> finished;
  bool accepted = false;
  {
    std::lock_guard lock(mutex_);
    if (!stopping_) {
      accepted = true;
      queue_.push_back(std::move(job));
      if (queue_.size() <= idle_) {
        wake_.notify_one();
      } else if (threads_.size() < options_.max_threads) {
        spawn_thread_locked();
      }
      finished = take_finished_locked();
    }
  }
  join_all(finished);
  // A refused job is destroyed here, after the lock is released: its destructor may submit again.
  return accepted;
}

void BlockingPool::spawn_thread_locked() {
  std::uint64_t id = next_id_++;
  try {
    threads_.emplace(id, std::thread([this, id] { worker(id); }));
  } catch (const std::system_error& e) {
    // The job stays queued for a thread that exists or a later one.
    std::fprintf(stderr, "kovix-analyzer: cannot start a blocking thread: %s\n", e.what());
  }
}

std::vector<std::thread> BlockingPool::take_finished_locked() {
  std::vector<std::thread> out;
  out.swap(finished_);
  return out;
}

void BlockingPool::worker(std::uint64_t id) {
  // Linux schedules threads one by one: this changes the calling thread alone. A refusal leaves
  // the thread as it is.
  if (options_.nice != 0) {
    errno = 0;
    const int current = ::getpriority(PRIO_PROCESS, 0);
    if (errno == 0) ::setpriority(PRIO_PROCESS, 0, current + options_.nice);
  }
  std::unique_lock lock(mutex_);
  for (;;) {
    if (!queue_.empty()) {
      Job job = std::move(queue_.front());
      queue_.pop_front();
      ++running_;
      lock.unlock();
      run_job(job);
      job = Job();
      lock.lock();
      --running_;
      continue;
    }
    if (stopping_) break;
    ++idle_;
    bool woken = wake_.wait_for(lock, options_.idle_timeout, [this] { return stopping_ || !queue_.empty(); });
    --idle_;
    if (!woken) break;
  }
  // During shutdown the thread object has already been taken out for joining.
  if (auto it = threads_.find(id); it != threads_.end()) {
    finished_.push_back(std::move(it->second));
    threads_.erase(it);
  }
  exited_.notify_all();
}

std::deque<BlockingPool::Job> BlockingPool::stop_locked() {
  std::deque<Job> discarded;
  stopping_ = true;
  // Each thread that is not busy takes one queued job, which counts as started; the jobs left
  // waiting for a busy thread are discarded.
  std::size_t keep = threads_.size() - running_;
  while (queue_.size() > keep) {
    discarded.push_front(std::move(queue_.back()));
    queue_.pop_back();
  }
  wake_.notify_all();
  return discarded;
}

bool BlockingPool::shutdown_until(std::chrono::steady_clock::time_point deadline) {
  std::deque<Job> discarded;
  {
    std::unique_lock lock(mutex_);
    discarded = stop_locked();
    lock.unlock();
    // A discarded job's destructor may submit again, which the pool now refuses.
    discarded.clear();
    lock.lock();
    // Threads leave their loop once the queue is empty; they stay in threads_ until then.
    if (!exited_.wait_until(lock, deadline, [this] { return threads_.empty(); })) return false;
  }
  shutdown();  // joins the threads that have left their loop
  return true;
}

void BlockingPool::shutdown() {
  std::deque<Job> discarded;
  {
    std::lock_guard lock(mutex_);
    discarded = stop_locked();
  }
  discarded.clear();
  for (;;) {
    std::vector<std::thread> to_join;
    {
      std::lock_guard lock(mutex_);
      for (auto& [id, t] : threads_) to_join.push_back(std::move(t));
      threads_.clear();
      for (auto& t : finished_) to_join.push_back(std::move(t));
      finished_.clear();
    }
    if (to_join.empty()) break;
    join_all(to_join);
  }
}

bool BlockingPool::is_shut_down() const {
  std::lock_guard lock(mutex_);
  return stopping_;
}

std::size_t BlockingPool::thread_count() const {
  std::lock_guard lock(mutex_);
  return threads_.size();
}

}  // namespace kovix::runtime
