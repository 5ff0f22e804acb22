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
#include "server/dispatcher.hpp"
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

// The text a didOpen or didChange carries (of a didChange, the last change's, which the pipeline
// takes); 0 for anything else.
std::size_t carried_text_size(const lsp::NotificationMessage& note) {
  const nlohmann::json* text = nullptr;
  if (note.method == "textDocument/didOpen") {
    if (auto document = note.params.find("textDocument");
        document != note.params.end() && document->is_object() && document->contains("text"))
      text = &(*document)["text"];
  } else if (note.method == "textDocument/didChange") {
    if (auto changes = note.params.find("contentChanges");
        changes != note.params.end() && changes->is_array() && !changes->empty() &&
        changes->back().is_object() && changes->back().contains("text"))
      text = &changes->back()["text"];
  }
  return text != nullptr && text->is_string() ? text->get_ref<const std::string&>().size() : 0;
}

// The turn a document notification runs in beside the read loop: a large text's, and every later
// one of that document; none for a notification the read loop handles itself.
std::shared_ptr<DocumentTurns::Turn> turn_beside_the_loop(Backend& backend,
                                                          const lsp::NotificationMessage& note) {
  if (note.method != "textDocument/didOpen" && note.method != "textDocument/didChange" &&
      note.method != "textDocument/didClose")
    return nullptr;
  if (!note.params.is_object()) return nullptr;
  const std::string* uri = document_uri(note.params);
  if (uri == nullptr) return nullptr;
  if (carried_text_size(note) >= kLargeDocumentBytes) return backend.turns->of(*uri);
  return backend.turns->find(*uri);
}

asio::awaitable<void> notification_in_turn(std::shared_ptr<Backend> backend, lsp::NotificationMessage message,
                                           std::shared_ptr<DocumentTurns::Turn> turn) {
  // First of all, before any wait: the turn is queued for in the order the messages came.
  auto held = co_await turn->write();
  co_await notification(std::move(backend), std::move(message));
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
      if (auto turn = turn_beside_the_loop(*backend, *note)) {
        runtime::spawn(notification_in_turn(backend, std::move(*note), std::move(turn)));
      } else {
        co_await notification(backend, std::move(*note));
      }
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
