#include "server/serve.hpp"

#include <cstdio>
#include <exception>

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
  auto guard = backend.engine->lock();
  if (guard.ok()) **guard = EngineState{};
}

asio::awaitable<void> serve(int input_fd, int output_fd) {
  auto channel = lsp::make_outgoing_channel();
  auto backend = Backend::create(std::move(channel.client));
  auto writer = runtime::spawn(lsp::writer_task(std::move(channel.receiver), output_fd));
  lsp::FdByteSource source(input_fd);
  lsp::BufferedReader reader(source);

  co_await read_loop(backend, reader);

  clear_engine_state(*backend);
  backend.reset();
  // Ends once every Client is gone: running requests, diagnostics publishers and workspace loads
  // still hold one, and what they send is still written.
  try {
    co_await writer.join();
  } catch (const std::exception&) {
  }
}

}  // namespace kovix::server
