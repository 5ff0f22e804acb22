#include "server/serve.hpp"

#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>
#include <utility>

#include "protocol/jsonrpc.hpp"
#include "protocol/outgoing.hpp"
#include "runtime/runtime.hpp"
#include "server/notifications.hpp"
#include "server/request_task.hpp"

namespace kovix::server {

namespace {

asio::awaitable<void> notification(std::shared_ptr<Backend> backend, lsp::NotificationMessage message) {
  try {
    co_await handle_notification(std::move(backend), message.method, message.params);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kovix-analyzer: notification %s failed: %s\n", message.method.c_str(), e.what());
  }
}

asio::awaitable<void> read_loop(std::shared_ptr<Backend> backend, lsp::BufferedReader& reader) {
  for (;;) {
    auto value = co_await lsp::read_message(reader);
    if (!value) co_return;
    auto message = lsp::classify_message(std::move(value).value());
    if (std::holds_alternative<lsp::ExitMessage>(message)) co_return;
    if (auto* request = std::get_if<lsp::RequestMessage>(&message)) {
      runtime::spawn(request_task(backend, std::move(request->id), std::move(request->method),
                                  std::move(request->params)));
    } else if (auto* note = std::get_if<lsp::NotificationMessage>(&message)) {
      co_await notification(backend, std::move(*note));
    }
  }
}

}  // namespace

void clear_engine_state(Backend& backend) {
  auto old = std::make_unique<EngineState>();
  {
    auto guard = backend.engine->try_lock();
    if (!guard.ok()) return;
    std::swap(*old, **guard);
  }
  runtime::spawn_blocking([old = std::move(old)]() mutable { old.reset(); });
}

asio::awaitable<void> serve(int input_fd, int output_fd) {
  auto channel = lsp::make_outgoing_channel();
  lsp::WeakClient output = channel.client.weak();
  auto backend = Backend::create(std::move(channel.client));
  auto writer = runtime::spawn(lsp::writer_task(std::move(channel.receiver), output_fd));
  lsp::FdByteSource source(input_fd);
  lsp::BufferedReader reader(source);

  co_await read_loop(backend, reader);
  const auto deadline = std::chrono::steady_clock::now() + kExitGrace;

  clear_engine_state(*backend);
  backend.reset();
  // The writer ends once every Client is gone: running requests, diagnostics publishers and
  // workspace loads still hold one. What they send within the grace is still written; a load or a
  // bake that takes longer must not hold the exit.
  asio::steady_timer poll(co_await asio::this_coro::executor);
  while (!writer.finished() && std::chrono::steady_clock::now() < deadline) {
    poll.expires_after(std::chrono::milliseconds(10));
    co_await poll.async_wait(asio::use_awaitable);
  }
  output.seal();
  try {
    co_await writer.join();
  } catch (const std::exception&) {
  }
}

}  // namespace kovix::server
