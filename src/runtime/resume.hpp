#pragma once
// The completion of the runtime's own asynchronous operations (a blocking job, a channel receive,
// a lock grant, a join), which may finish on any thread and inside any caller.

#include <asio/associated_executor.hpp>
#include <asio/execution/outstanding_work.hpp>
#include <asio/post.hpp>
#include <asio/prefer.hpp>
#include <utility>

namespace kovix::runtime::detail {

// Wraps a completion handler: calling the result with the completion's arguments posts the
// handler to its own executor, so it never runs inline in whoever completes the operation. Until
// then that executor counts as busy, so the event loop does not run out of work while the
// operation is pending.
template <typename Handler>
auto make_resume(Handler handler) {
  auto executor =
      asio::prefer(asio::get_associated_executor(handler), asio::execution::outstanding_work.tracked);
  return [handler = std::move(handler), executor = std::move(executor)](auto... args) mutable {
    asio::post(executor, [handler = std::move(handler), ... args = std::move(args)]() mutable {
      std::move(handler)(std::move(args)...);
    });
  };
}

}  // namespace kovix::runtime::detail
