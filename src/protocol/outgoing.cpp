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
void append_framed(std::string& out, const nlohmann::json& message) {
  std::string body;
  body.reserve(128);
  append_json(body, message);
  out += "Content-Length: ";
  out += std::to_string(body.size());
  out += "\r\n\r\n";
  out += body;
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
  auto [sender, receiver] = runtime::make_channel<nlohmann::json>();
  return {Client(std::move(sender)), std::move(receiver)};
}

asio::awaitable<void> writer_task(runtime::Receiver<nlohmann::json> receiver, int fd) {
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

nlohmann::json rpc_error_json(const RpcError& error) {
  return nlohmann::json{{"code", error.code}, {"message", error.message}};
}

nlohmann::json response_message(nlohmann::json id, Result<nlohmann::json, RpcError> outcome) {
  nlohmann::json message = nlohmann::json::object();
  message["jsonrpc"] = "2.0";
  message["id"] = std::move(id);
  if (outcome.ok()) {
    message["result"] = std::move(outcome).value();
  } else {
    message["error"] = rpc_error_json(outcome.error());
  }
  return message;
}

nlohmann::json notification_message(std::string_view method, nlohmann::json params) {
  nlohmann::json message = nlohmann::json::object();
  message["jsonrpc"] = "2.0";
  message["method"] = std::string(method);
  message["params"] = std::move(params);
  return message;
}

void send_notification(const Client& client, std::string_view method, nlohmann::json params) {
  client.send(notification_message(method, std::move(params)));
}

void log_message(const Client& client, std::uint32_t type, std::string_view text) {
  nlohmann::json params = nlohmann::json::object();
  params["type"] = type;
  params["message"] = std::string(text);
  send_notification(client, "window/logMessage", std::move(params));
}

void publish_diagnostics(const Client& client, std::string_view uri, nlohmann::json diagnostics) {
  nlohmann::json params = nlohmann::json::object();
  params["uri"] = std::string(uri);
  params["diagnostics"] = diagnostics.is_array() ? std::move(diagnostics) : nlohmann::json::array();
  send_notification(client, "textDocument/publishDiagnostics", std::move(params));
}

void handle_initialized(const Client& client) {
  log_message(client, kMessageInfo, "kovix-analyzer initialized");
}

}  // namespace kovix::lsp
