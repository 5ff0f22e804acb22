#pragma once
// The pool of blocking threads: synchronous work (file reads of standard input, engine queries,
// formatter runs, project scans) runs here so that the event loop thread never stalls on it.
// Threads are created on demand up to a bound; beyond it jobs wait in a FIFO queue. A thread that
// stays idle for the idle timeout ends.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "runtime/unique_function.hpp"

namespace kovix::runtime {

struct BlockingPoolOptions {
  std::size_t max_threads = 512;
  std::chrono::milliseconds idle_timeout{10'000};
  // Added to the nice value of each thread the pool starts (0: as the process runs); a thread
  // cannot take a higher priority back, so background work gets a pool of its own.
  int nice = 0;
};

class BlockingPool {
 public:
  using Job = UniqueFunction<void()>;

  explicit BlockingPool(BlockingPoolOptions options = {});
  ~BlockingPool();
  BlockingPool(const BlockingPool&) = delete;
  BlockingPool& operator=(const BlockingPool&) = delete;

  // Queues the job. False (and the job is dropped) once the pool is shutting down. An exception
  // escaping a job is reported on standard error; the thread lives on.
  bool submit(Job job);

  // Discards the jobs that wait for a free thread and waits, without limit, for the running ones
  // (and those already handed a thread) to finish. Submissions made afterwards are dropped.
  void shutdown();
  // The same, waiting no later than `deadline`. False when jobs still run then: their threads go
  // on, and the pool must not be destroyed before they end (the process is to exit instead).
  bool shutdown_until(std::chrono::steady_clock::time_point deadline);

  bool is_shut_down() const;
  std::size_t thread_count() const;

 private:
  void worker(std::uint64_t id);
  void spawn_thread_locked();
  std::deque<Job> stop_locked();
  std::vector<std::thread> take_finished_locked();

  BlockingPoolOptions options_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable exited_;  // a thread has left its loop
  std::deque<Job> queue_;
  std::unordered_map<std::uint64_t, std::thread> threads_;
  std::vector<std::thread> finished_;  // threads that ended on their idle timeout, not yet joined
  std::size_t idle_ = 0;
  std::size_t running_ = 0;
  std::uint64_t next_id_ = 0;
  bool stopping_ = false;
};

}  // namespace kovix::runtime
