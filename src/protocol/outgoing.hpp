#pragma once
// Everything the server sends leaves through one unbounded channel of JSON values, drained by one
// writer task that alone touches standard output. The `Client` is the channel's sending half.

#include <asio/awaitable.hpp>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>

#include "protocol/rpc_error.hpp"
#include "runtime/channel.hpp"
#include "support/result.hpp"

namespace kovix::lsp {

// The protocol's MessageType values in use.
inline constexpr std::uint32_t kMessageError = 1;
inline constexpr std::uint32_t kMessageInfo = 3;

// Cheap to copy; every copy sends into the same channel. Safe to use from any thread. A send after
// the writer has ended is dropped without a word.
class Client {
 public:
  Client() = default;
  explicit Client(runtime::Sender<nlohmann::json> sender) : sender_(std::move(sender)) {}
  void send(nlohmann::json message) const { sender_.send(std::move(message)); }

 private:
  runtime::Sender<nlohmann::json> sender_;
};

struct OutgoingChannel {
  Client client;
  runtime::Receiver<nlohmann::json> receiver;
};
OutgoingChannel make_outgoing_channel();

// Writes every value received to the file descriptor, framed, in the order sent, until the channel
// is closed and empty or a write fails (then it ends silently and later sends are dropped).
asio::awaitable<void> writer_task(runtime::Receiver<nlohmann::json> receiver, int fd = 1);

nlohmann::json rpc_error_json(const RpcError& error);
// {"id", "jsonrpc", "result"} on success (result present even when null), {"error", "id", "jsonrpc"}
// on failure.
nlohmann::json response_message(nlohmann::json id, Result<nlohmann::json, RpcError> outcome);
nlohmann::json notification_message(std::string_view method, nlohmann::json params);

void send_notification(const Client& client, std::string_view method, nlohmann::json params);
void log_message(const Client& client, std::uint32_t type, std::string_view text);
// `diagnostics` is the JSON array of the protocol's Diagnostic objects; "uri" goes out as given.
void publish_diagnostics(const Client& client, std::string_view uri, nlohmann::json diagnostics);
// The whole answer to the `initialized` notification.
void handle_initialized(const Client& client);

}  // namespace kovix::lsp
