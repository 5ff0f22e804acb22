#pragma once
// The asynchronous runtime: one event loop (an Asio io_context run by the thread that calls
// `block_on`) for every asynchronous task, and a blocking pool for synchronous work.
//
//   co_await run_blocking(fn)   runs fn on the pool and resumes on the event loop with its result;
//                               an exception thrown by fn is rethrown in the awaiting coroutine.
//   spawn_blocking(fn)          starts fn on the pool without waiting for it.
//   spawn(task)                 starts a coroutine on the event loop (posted, never run inline) and
//                               gives a handle whose join() waits for it.

#include <asio/any_io_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/execution/context.hpp>
#include <asio/io_context.hpp>
#include <asio/query.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <chrono>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "runtime/blocking_pool.hpp"
#include "runtime/mailbox.hpp"
#include "runtime/resume.hpp"
#include "runtime/unique_function.hpp"

namespace kovix::runtime {

class Runtime {
 public:
  explicit Runtime(BlockingPoolOptions pool_options = {});
  // Shuts down: queued blocking jobs are discarded, running ones are waited for, and tasks still
  // registered with the event loop are dropped without running again.
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  asio::io_context& io_context() { return io_; }
  asio::any_io_executor executor() { return io_.get_executor(); }
  BlockingPool& blocking_pool() { return pool_; }
  // The pool of work nobody waits on at once (a change's module generation and engine
  // diagnostics): its threads run at a lower priority, so that the event loop and the blocking
  // pool, which reads the input and writes the answers, take the cores first.
  BlockingPool& background_pool() { return background_; }
  // How the pools hand a job's outcome back to the loop.
  Mailbox& mailbox() { return mailbox_; }

  // Runs the event loop on the calling thread until `main` completes; rethrows what escapes it.
  void block_on(asio::awaitable<void> main);

  // Shuts both pools down as the destructor does, waiting no later than `deadline` for their
  // running jobs. False when some still run then: the runtime must not be destroyed while they do,
  // so the caller ends the process instead.
  bool shutdown_until(std::chrono::steady_clock::time_point deadline);

  // The runtime most recently built and not yet destroyed. Throws std::logic_error when there is none.
  static Runtime& current();
  // The same, or null when there is none.
  static Runtime* current_or_null();

 private:
  asio::io_context io_;  // declared before the pools: it must outlive the pools' running jobs
  Mailbox mailbox_;      // the same
  BlockingPool pool_;
  BlockingPool background_;
  Runtime* previous_ = nullptr;
};

class BlockingPoolShutDown : public std::runtime_error {
 public:
  BlockingPoolShutDown() : std::runtime_error("the blocking pool is shut down") {}
};

namespace detail {

// The current runtime's mailbox when the calling thread runs its loop and `executor` is that
// loop's; null otherwise.
template <typename Executor>
Mailbox* loop_mailbox(const Executor& executor) {
  Runtime* runtime = Runtime::current_or_null();
  if (runtime == nullptr || !runtime->io_context().get_executor().running_in_this_thread()) return nullptr;
  if (&asio::query(executor, asio::execution::context) != &runtime->io_context()) return nullptr;
  return &runtime->mailbox();
}

template <typename R>
struct BlockingSignature {
  using type = void(std::exception_ptr, std::optional<R>);
};
template <>
struct BlockingSignature<void> {
  using type = void(std::exception_ptr);
};

// Starts fn on the pool; the handler resumes on its own executor with fn's outcome.
template <typename R, typename F>
struct BlockingInitiation {
  BlockingPool* pool;
  template <typename Handler>
  void operator()(Handler handler, F fn) const {
    // A job started from the loop of the current runtime, to resume there, reports back through
    // its mailbox; one started elsewhere posts its outcome to the handler's executor.
    Mailbox* mailbox = loop_mailbox(asio::get_associated_executor(handler));
    auto resume = make_resume(std::move(handler));
    if (pool->is_shut_down()) {
      auto error = std::make_exception_ptr(BlockingPoolShutDown());
      if constexpr (std::is_void_v<R>) {
        resume(error);
      } else {
        resume(error, std::optional<R>());
      }
      return;
    }
    Mailbox::Ticket ticket = mailbox != nullptr ? mailbox->expect() : Mailbox::Ticket();
    pool->submit([resume = std::move(resume), fn = std::move(fn), ticket = std::move(ticket)]() mutable {
      // Through the mailbox when the job holds a ticket of it, at once (a post) otherwise.
      auto hand_back = [&ticket](auto outcome) {
        if (ticket) {
          ticket.deliver(std::move(outcome));
        } else {
          outcome();
        }
      };
      std::exception_ptr error;
      if constexpr (std::is_void_v<R>) {
        try {
          fn();
        } catch (...) {
          error = std::current_exception();
        }
        hand_back([resume = std::move(resume), error]() mutable { resume(error); });
      } else {
        std::optional<R> value;
        try {
          value.emplace(fn());
        } catch (...) {
          error = std::current_exception();
        }
        hand_back([resume = std::move(resume), error, value = std::move(value)]() mutable {
          resume(error, std::move(value));
        });
      }
    });
  }
};

}  // namespace detail

template <typename F>
asio::awaitable<std::invoke_result_t<F&>> run_blocking(BlockingPool& pool, F fn) {
  using R = std::invoke_result_t<F&>;
  using Signature = typename detail::BlockingSignature<R>::type;
  if constexpr (std::is_void_v<R>) {
    co_await asio::async_initiate<const asio::use_awaitable_t<>&, Signature>(
        detail::BlockingInitiation<R, F>{&pool}, asio::use_awaitable, std::move(fn));
  } else {
    std::optional<R> value = co_await asio::async_initiate<const asio::use_awaitable_t<>&, Signature>(
        detail::BlockingInitiation<R, F>{&pool}, asio::use_awaitable, std::move(fn));
    co_return std::move(*value);
  }
}

template <typename F>
asio::awaitable<std::invoke_result_t<F&>> run_blocking(F fn) {
  return run_blocking(Runtime::current().blocking_pool(), std::move(fn));
}

// run_blocking on the background pool.
template <typename F>
asio::awaitable<std::invoke_result_t<F&>> run_background(F fn) {
  return run_blocking(Runtime::current().background_pool(), std::move(fn));
}

// Fire and forget; false when the pool no longer takes jobs.
inline bool spawn_blocking(BlockingPool::Job job) {
  return Runtime::current().blocking_pool().submit(std::move(job));
}

// The handle of a task started with `spawn`. Dropping it detaches the task.
class JoinHandle {
 public:
  JoinHandle() = default;
  // Waits until the task has completed; rethrows what escaped it.
  asio::awaitable<void> join();
  bool finished() const;

 private:
  friend JoinHandle spawn(asio::any_io_executor, asio::awaitable<void>);
  struct State {
    std::mutex mutex;
    bool done = false;
    std::exception_ptr error;
    UniqueFunction<void()> waiter;
  };
  std::shared_ptr<State> state_;
};

JoinHandle spawn(asio::any_io_executor executor, asio::awaitable<void> task);
// Runs fn on the event loop of the executor; callable from any thread, the blocking pool's
// included. Kept out of line so that what Asio allocates for it on the calling thread is
// allocated as the event loop that frees it expects.
void post(asio::any_io_executor executor, UniqueFunction<void()> fn);
inline JoinHandle spawn(asio::awaitable<void> task) {
  return spawn(Runtime::current().executor(), std::move(task));
}

}  // namespace kovix::runtime
