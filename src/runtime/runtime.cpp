#include "runtime/runtime.hpp"

#include <algorithm>
#include <asio/executor_work_guard.hpp>
#include <asio/post.hpp>
#include <atomic>

#include "support/parallel.hpp"

namespace kovix::runtime {

namespace {
std::atomic<Runtime*> current_runtime{nullptr};
}

// One thread runs the event loop; pool threads only post completions to it.
// Background threads run at nice +10: about a tenth of a core's share against the others, and
// still a share when other programs keep every core busy (a build beside the editor).
Runtime::Runtime(BlockingPoolOptions pool_options)
    : io_(1), mailbox_(io_), pool_(pool_options), background_([&] {
        BlockingPoolOptions background = pool_options;
        background.nice = 10;
        // As many threads as cores: more would not run sooner, and jobs started meanwhile (the
        // diagnostics of every component opened at once) would each take a thread and hold their
        // engine snapshots at once.
        background.max_threads = std::min(pool_options.max_threads, std::max<std::size_t>(2, usable_cores()));
        return background;
      }()) {
  previous_ = current_runtime.exchange(this);
}

Runtime::~Runtime() {
  background_.shutdown();
  pool_.shutdown();
  current_runtime.store(previous_);
}

bool Runtime::shutdown_until(std::chrono::steady_clock::time_point deadline) {
  // Both are told to stop before either is waited for.
  const bool background = background_.shutdown_until(std::chrono::steady_clock::time_point::min());
  return pool_.shutdown_until(deadline) && (background || background_.shutdown_until(deadline));
}

Runtime* Runtime::current_or_null() { return current_runtime.load(); }

Runtime& Runtime::current() {
  Runtime* rt = current_runtime.load();
  if (rt == nullptr) throw std::logic_error("no kovix runtime has been built");
  return *rt;
}

void Runtime::block_on(asio::awaitable<void> main) {
  io_.restart();
  bool done = false;
  std::exception_ptr error;
  // Keeps run() going while `main` waits on something that is not yet the loop's work, such as
  // a channel whose sender lives on a pool thread.
  auto guard = asio::make_work_guard(io_);
  asio::co_spawn(io_, std::move(main), [&](std::exception_ptr e) {
    done = true;
    error = e;
    io_.stop();
  });
  while (!done) {
    io_.run();
    if (!done) io_.restart();
  }
  guard.reset();
  if (error) std::rethrow_exception(error);
}

asio::awaitable<void> JoinHandle::join() {
  if (!state_) co_return;
  auto state = state_;
  co_await asio::async_initiate<const asio::use_awaitable_t<>&, void()>(
      [state](auto handler) {
        auto resume = detail::make_resume(std::move(handler));
        std::unique_lock lock(state->mutex);
        if (state->done) {
          lock.unlock();
          resume();
        } else {
          state->waiter = std::move(resume);
        }
      },
      asio::use_awaitable);
  if (state->error) std::rethrow_exception(state->error);
}

bool JoinHandle::finished() const {
  if (!state_) return true;
  std::lock_guard lock(state_->mutex);
  return state_->done;
}

JoinHandle spawn(asio::any_io_executor executor, asio::awaitable<void> task) {
  JoinHandle handle;
  handle.state_ = std::make_shared<JoinHandle::State>();
  auto on_done = [state = handle.state_](std::exception_ptr e) {
    UniqueFunction<void()> waiter;
    {
      std::lock_guard lock(state->mutex);
      state->done = true;
      state->error = e;
      waiter = std::move(state->waiter);
    }
    if (waiter) waiter();
  };
  // co_spawn dispatches, which would run the task's first steps inside the caller; the post makes
  // the new task start only when the caller next suspends.
  asio::post(executor, [executor, task = std::move(task), on_done = std::move(on_done)]() mutable {
    asio::co_spawn(executor, std::move(task), std::move(on_done));
  });
  return handle;
}

void post(asio::any_io_executor executor, UniqueFunction<void()> fn) {
  asio::post(executor, [fn = std::move(fn)]() mutable { fn(); });
}

}  // namespace kovix::runtime
