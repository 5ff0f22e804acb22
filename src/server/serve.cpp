#include "server/serve.hpp"

#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "protocol/jsonrpc.hpp"
#include "protocol/outgoing.hpp"
#include "runtime/runtime.hpp"
#include "server/dispatcher.hpp"
#include "server/request_task.hpp"

namespace kovix::server {

namespace {

bool is_document_notification(std::string_view method) {
  return method == "textDocument/didOpen" || method == "textDocument/didChange" ||
         method == "textDocument/didClose";
}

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
  if (!is_document_notification(note.method)) return nullptr;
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

// The turn of the document a large body's notification names, found without parsing the body;
// none for any other body, which is parsed before the next message is read.
asio::awaitable<std::shared_ptr<DocumentTurns::Turn>> turn_for_large_body(Backend& backend,
                                                                          const std::string& body) {
  if (body.size() < lsp::kPooledBodyLength) co_return nullptr;
  std::optional<lsp::Envelope> envelope =
      co_await runtime::run_blocking([&body] { return lsp::skim_envelope(body); });
  if (!envelope || envelope->request || !envelope->document_uri ||
      !is_document_notification(envelope->method))
    co_return nullptr;
  co_return backend.turns->of(*envelope->document_uri);
}

// A large document notification, parsed beside the read loop while it goes on with the messages
// after it: those about the same document wait for its turn, those about others do not.
asio::awaitable<void> large_body_in_turn(std::shared_ptr<Backend> backend, std::string body,
                                         std::shared_ptr<DocumentTurns::Turn> turn) {
  // First of all, before any wait: the turn is queued for in the order the messages came.
  auto held = co_await turn->write();
  auto value = co_await lsp::parse_body(std::move(body));
  if (!value) {
    std::fprintf(stderr, "kovix-analyzer: a document notification was dropped: %s\n",
                 value.error().message.c_str());
    co_return;
  }
  auto message = lsp::classify_message(std::move(value).value());
  if (auto* note = std::get_if<lsp::NotificationMessage>(&message))
    co_await notification(backend, std::move(*note));
}

asio::awaitable<void> read_loop(std::shared_ptr<Backend> backend, lsp::BufferedReader& reader) {
  for (;;) {
    auto body = co_await lsp::read_body(reader);
    if (!body) co_return;
    if (auto turn = co_await turn_for_large_body(*backend, *body)) {
      runtime::spawn(large_body_in_turn(backend, std::move(body).value(), std::move(turn)));
      continue;
    }
    auto value = co_await lsp::parse_body(std::move(body).value());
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
