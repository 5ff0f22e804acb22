#pragma once
// Everything the server sends leaves through one unbounded channel of messages, drained by one
// writer task that alone touches standard output. The `Client` is the channel's sending half.

#include <asio/awaitable.hpp>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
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
inline constexpr std::uint32_t kMessageLog = 4;

class WeakClient;

// Cheap to copy; every copy sends into the same channel. Safe to use from any thread. A send after
// the writer has ended is dropped without a word. A message travels as its compact JSON text,
// written once by the sender.
class Client {
 public:
  Client() = default;
  explicit Client(runtime::Sender<JsonText> sender) : sender_(std::move(sender)) {}
  void send(JsonText message) const { sender_.send(std::move(message)); }
  WeakClient weak() const;

 private:
  runtime::Sender<JsonText> sender_;
};

// Sends like the Client it came from while some Client is alive, without keeping the writer from
// ending: for what outlives the session it reports to. Sends after that are dropped.
class WeakClient {
 public:
  WeakClient() = default;
  explicit WeakClient(runtime::WeakSender<JsonText> sender) : sender_(std::move(sender)) {}
  // A Client while the channel is open.
  std::optional<Client> lock() const {
    auto sender = sender_.lock();
    if (!sender) return std::nullopt;
    return Client(std::move(*sender));
  }
  // Ends the output for every Client: what is queued is still written, later sends are dropped,
  // and the writer ends once it has written what was queued.
  void seal() const { sender_.seal(); }

 private:
  runtime::WeakSender<JsonText> sender_;
};

inline WeakClient Client::weak() const { return WeakClient(sender_.weak()); }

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
// {"id", "jsonrpc", "method"}: a request of the server's own that takes no params. The client's
// response carries no method and is dropped unread (classify_message).
JsonText request_message(std::uint64_t id, std::string_view method);
void send_request(const Client& client, std::uint64_t id, std::string_view method);
void log_message(const Client& client, std::uint32_t type, std::string_view text);
// Diagnostics written once as JSON, for a list that leads several publications (a change's
// findings go out alone, then with the generator's errors, then with the engine's): the elements of
// the array, comma-separated, without the brackets, in pieces of about 64 KiB. A publication sends a
// long list from its pieces as they are; one block for hundreds of thousands of diagnostics would
// also get pages of its own from the system, faulted in anew on every change.
class DiagnosticsText {
 public:
  void add(const Diagnostic& diagnostic);
  void add(const std::vector<Diagnostic>& diagnostics);
  std::size_t count() const { return count_; }
  std::size_t bytes() const;
  void append_to(std::string& out) const;
  // The elements in one text.
  std::string elements() const;

 private:
  friend void publish_diagnostics(const Client& client, std::string_view uri, const DiagnosticsText& head,
                                  const std::vector<Diagnostic>& tail);
  std::vector<std::shared_ptr<std::string>> pieces_;
  std::size_t count_ = 0;
  std::size_t bytes_ = 0;  // of the pieces before the last
};
// The size of a piece; a head of at least this many bytes goes out from its pieces.
inline constexpr std::size_t kSharedHeadBytes = std::size_t{64} << 10;
DiagnosticsText diagnostics_text(const std::vector<Diagnostic>& diagnostics);

// "uri" goes out as given; never a "version". The message is written straight into the text the
// writer sends, elements of `head` first.
void publish_diagnostics(const Client& client, std::string_view uri,
                         const std::vector<Diagnostic>& diagnostics);
void publish_diagnostics(const Client& client, std::string_view uri, const DiagnosticsText& head,
                         const std::vector<Diagnostic>& tail);
// The whole answer to the `initialized` notification.
void handle_initialized(const Client& client);

}  // namespace kovix::lsp
