#pragma once
// Everything the server sends leaves through one unbounded channel of messages, drained by one
// writer task that alone touches standard output. The `Client` is the channel's sending half.

#include <asio/awaitable.hpp>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "protocol/json_writer.hpp"
#include "protocol/records.hpp"
#include "protocol/rpc_error.hpp"
#include "runtime/channel.hpp"
#include "support/result.hpp"

namespace kovix::lsp {

// The protocol's MessageType values in use.
inline constexpr std::uint32_t kMessageError = 1;
inline constexpr std::uint32_t kMessageWarning = 2;
inline constexpr std::uint32_t kMessageInfo = 3;

// Cheap to copy; every copy sends into the same channel. Safe to use from any thread. A send after
// the writer has ended is dropped without a word. A message travels as its compact JSON text,
// written once by the sender.
class Client {
 public:
  Client() = default;
  explicit Client(runtime::Sender<JsonText> sender) : sender_(std::move(sender)) {}
  void send(JsonText message) const { sender_.send(std::move(message)); }

 private:
  runtime::Sender<JsonText> sender_;
};

struct OutgoingChannel {
  Client client;
  runtime::Receiver<JsonText> receiver;
};
OutgoingChannel make_outgoing_channel();

// Writes every message received to the file descriptor, framed, in the order sent, until the
// channel is closed and empty or a write fails (then it ends silently and later sends are dropped).
asio::awaitable<void> writer_task(runtime::Receiver<JsonText> receiver, int fd = 1);

// {"id", "jsonrpc", "result"} on success (result present even when null), {"error", "id", "jsonrpc"}
// on failure; the result is copied in as written.
JsonText response_message(const nlohmann::json& id, const Result<JsonText, RpcError>& outcome);
JsonText notification_message(std::string_view method, const JsonText& params);

void send_notification(const Client& client, std::string_view method, const JsonText& params);
void log_message(const Client& client, std::uint32_t type, std::string_view text);
// "uri" goes out as given; never a "version".
void publish_diagnostics(const Client& client, std::string_view uri,
                         const std::vector<Diagnostic>& diagnostics);
// The whole answer to the `initialized` notification.
void handle_initialized(const Client& client);

}  // namespace kovix::lsp
