#include "support/parallel.hpp"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

namespace kovix {

std::size_t usable_cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<std::size_t>(count);
  }
  return std::max(1u, std::thread::hardware_concurrency());
}

namespace {

// One call of parallel_for: its indices, and the helpers that may still join it or are in it.
struct Batch {
  std::size_t count = 0;
  const std::function<void(std::size_t)>* work = nullptr;
  const std::function<void()>* after = nullptr;
  std::atomic<std::size_t> next{0};
  std::size_t slots = 0;    // helpers that may still join; under the helpers' mutex
  std::size_t running = 0;  // helpers inside it; under the helpers' mutex
  std::mutex error_mutex;
  std::exception_ptr error;  // the first one thrown

  // Takes indices until none is left; an exception ends the handing out of indices.
  void take_indices() {
    for (std::size_t i = next++; i < count; i = next++) {
      try {
        (*work)(i);
      } catch (...) {
        std::lock_guard lock(error_mutex);
        if (!error) error = std::current_exception();
        next.store(count);
      }
    }
    if (*after) (*after)();
  }
};

thread_local bool on_helper = false;

// The helper threads, started as calls first need them and kept: a thread ended and started again
// for every call would take fresh memory from the allocator each time.
class Helpers {
 public:
  // Never destroyed: its threads wait on it until the process ends.
  static Helpers*& shared() {
    static Helpers* helpers = [] {
      // A forked child has none of its parent's threads: it starts its own.
      ::pthread_atfork(nullptr, nullptr, [] { shared() = new Helpers; });
      return new Helpers;
    }();
    return helpers;
  }

  void run(Batch& batch, std::size_t helpers) {
    {
      std::lock_guard lock(mutex_);
      while (threads_ < helpers) {
        try {
          std::thread([this] { serve(); }).detach();
        } catch (const std::system_error&) {
          break;  // the calling thread does the work then
        }
        ++threads_;
      }
      batch.slots = helpers;
      queue_.push_back(&batch);
    }
    if (helpers == 1) {
      work_.notify_one();
    } else {
      work_.notify_all();
    }
    batch.take_indices();
    std::unique_lock lock(mutex_);
    // Helpers that have not joined yet never will: nothing is left to take.
    batch.slots = 0;
    std::erase(queue_, &batch);
    left_.wait(lock, [&batch] { return batch.running == 0; });
  }

 private:
  void serve() {
    on_helper = true;
    std::unique_lock lock(mutex_);
    for (;;) {
      work_.wait(lock, [this] { return !queue_.empty(); });
      Batch* batch = queue_.front();
      if (--batch->slots == 0) queue_.pop_front();
      ++batch->running;
      lock.unlock();
      batch->take_indices();
      lock.lock();
      if (--batch->running == 0) left_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable work_;  // a batch was queued
  std::condition_variable left_;  // a helper left a batch
  std::deque<Batch*> queue_;      // batches with slots left, oldest first
  std::size_t threads_ = 0;
};

}  // namespace

void parallel_for(std::size_t count, const std::function<void(std::size_t)>& work,
                  const std::function<void()>& after) {
  Batch batch;
  batch.count = count;
  batch.work = &work;
  batch.after = &after;
  const std::size_t helpers = on_helper ? 0 : std::min(usable_cores(), count) - (count > 0 ? 1 : 0);
  if (helpers == 0) {
    batch.take_indices();
  } else {
    Helpers::shared()->run(batch, helpers);
  }
  if (batch.error) std::rethrow_exception(batch.error);
}

}  // namespace kovix
