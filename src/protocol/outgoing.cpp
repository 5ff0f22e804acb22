#include "protocol/outgoing.hpp"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "protocol/json_writer.hpp"
#include "runtime/runtime.hpp"

namespace kovix::lsp {

namespace {

// Messages already queued are written together, up to about this many bytes per write.
constexpr std::size_t kBatchBytes = 1 << 20;

// "Content-Length: {}\r\n\r\n" and the compact body.
void append_framed(std::string& out, const JsonText& message) {
  out += "Content-Length: ";
  out += std::to_string(message.text.size());
  out += "\r\n\r\n";
  out += message.text;
}

// A write that accepts no bytes counts as a failure. The descriptor may have been inherited in
// non-blocking mode, so "would block" waits for it to become writable.
bool write_all(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{fd, POLLOUT, 0};
      if (::poll(&p, 1, -1) < 0 && errno != EINTR) return false;
      continue;
    }
    return false;
  }
  return true;
}

}  // namespace

OutgoingChannel make_outgoing_channel() {
  auto [sender, receiver] = runtime::make_channel<JsonText>();
  return {Client(std::move(sender)), std::move(receiver)};
}

asio::awaitable<void> writer_task(runtime::Receiver<JsonText> receiver, int fd) {
  std::string batch;
  for (;;) {
    auto message = co_await receiver.receive();
    if (!message) co_return;
    batch.clear();
    append_framed(batch, *message);
    while (batch.size() < kBatchBytes) {
      auto more = receiver.try_receive();
      if (!more) break;
      append_framed(batch, *more);
    }
    // The write blocks when the client does not read; it must not hold up the event loop.
    bool ok = co_await runtime::run_blocking([fd, &batch] { return write_all(fd, batch); });
    if (!ok) co_return;
  }
}

JsonText response_message(const nlohmann::json& id, const Result<JsonText, RpcError>& outcome) {
  JsonText message;
  std::string& out = message.text;
  if (outcome.ok()) {
    out.reserve(outcome.value().text.size() + 40);
    out += "{\"id\":";
    append_json(out, id);
    out += ",\"jsonrpc\":\"2.0\",\"result\":";
    out += outcome.value().text;
  } else {
    out += "{\"error\":{\"code\":";
    append_json_integer(out, outcome.error().code);
    out += ",\"message\":";
    append_json_string(out, outcome.error().message);
    out += "},\"id\":";
    append_json(out, id);
    out += ",\"jsonrpc\":\"2.0\"";
  }
  out.push_back('}');
  return message;
}

JsonText notification_message(std::string_view method, const JsonText& params) {
  JsonText message;
  std::string& out = message.text;
  out.reserve(params.text.size() + method.size() + 40);
  out += "{\"jsonrpc\":\"2.0\",\"method\":";
  append_json_string(out, method);
  out += ",\"params\":";
  out += params.text;
  out.push_back('}');
  return message;
}

void send_notification(const Client& client, std::string_view method, const JsonText& params) {
  client.send(notification_message(method, params));
}

void log_message(const Client& client, std::uint32_t type, std::string_view text) {
  JsonText params;
  params.text += "{\"message\":";
  append_json_string(params.text, text);
  params.text += ",\"type\":";
  append_json_unsigned(params.text, type);
  params.text.push_back('}');
  send_notification(client, "window/logMessage", params);
}

void publish_diagnostics(const Client& client, std::string_view uri,
                         const std::vector<Diagnostic>& diagnostics) {
  JsonText params;
  params.text += "{\"diagnostics\":";
  append_value(params.text, diagnostics);
  params.text += ",\"uri\":";
  append_json_string(params.text, uri);
  params.text.push_back('}');
  send_notification(client, "textDocument/publishDiagnostics", params);
}

void handle_initialized(const Client& client) {
  log_message(client, kMessageInfo, "kovix-analyzer initialized");
}

}  // namespace kovix::lsp
