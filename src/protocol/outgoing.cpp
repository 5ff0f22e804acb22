#include "protocol/outgoing.hpp"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "protocol/json_writer.hpp"
#include "runtime/runtime.hpp"

namespace kovix::lsp {

namespace {

// Messages already queued are written together, up to about this many bytes per write.
constexpr std::size_t kBatchBytes = 1 << 20;

void append_whole(std::string& out, const JsonText& value) {
  out += value.text;
  for (const auto& piece : value.shared) out += *piece;
  out += value.tail;
}

// Each message goes out as "Content-Length: {}\r\n\r\n" and its compact body, the bodies
// written from where they lie, uncopied. A write that accepts no bytes counts as a failure. The
// descriptor may have been inherited in non-blocking mode, so "would block" waits for it to become
// writable.
bool write_framed(int fd, const std::vector<JsonText>& messages) {
  std::vector<std::string> headers;
  headers.reserve(messages.size());
  for (const JsonText& message : messages) {
    headers.push_back("Content-Length: " + std::to_string(message.size()) + "\r\n\r\n");
  }
  std::vector<iovec> parts;
  parts.reserve(3 * messages.size());
  auto add = [&parts](const std::string& bytes) {
    if (!bytes.empty()) parts.push_back({const_cast<char*>(bytes.data()), bytes.size()});
  };
  for (std::size_t i = 0; i < messages.size(); ++i) {
    add(headers[i]);
    add(messages[i].text);
    for (const auto& piece : messages[i].shared) add(*piece);
    add(messages[i].tail);
  }
  std::size_t at = 0;  // the first part not written whole
  while (at < parts.size()) {
    const int count = static_cast<int>(std::min<std::size_t>(parts.size() - at, IOV_MAX));
    ssize_t n = ::writev(fd, parts.data() + at, count);
    if (n > 0) {
      auto left = static_cast<std::size_t>(n);
      while (left > 0 && left >= parts[at].iov_len) left -= parts[at++].iov_len;
      if (left > 0) {
        parts[at].iov_base = static_cast<char*>(parts[at].iov_base) + left;
        parts[at].iov_len -= left;
      }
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

// A large publication through a pipe of the default size (64 KiB) wakes the reader for every
// 64 KiB; a larger pipe takes it in fewer steps. Refused sizes change nothing.
void widen_pipe(int fd) {
#ifdef F_SETPIPE_SZ
  ::fcntl(fd, F_SETPIPE_SZ, 1 << 20);
#else
  (void)fd;
#endif
}

// Whether writing `bytes` more cannot block: the descriptor is a pipe with room for them beside
// what the client has still to read. A pipe keeps its bytes in pages, the first and the last
// of them partly used, so three pages are kept spare. Anything but a pipe counts as no room.
bool room_in_pipe(int fd, std::size_t bytes) {
#if defined(F_GETPIPE_SZ) && defined(FIONREAD)
  const int capacity = ::fcntl(fd, F_GETPIPE_SZ);
  if (capacity <= 0) return false;
  int unread = 0;
  if (::ioctl(fd, FIONREAD, &unread) != 0 || unread < 0) return false;
  const long page = ::sysconf(_SC_PAGESIZE);
  const std::size_t spare = 3 * static_cast<std::size_t>(page > 0 ? page : 4096);
  return static_cast<std::size_t>(unread) + bytes + spare <= static_cast<std::size_t>(capacity);
#else
  (void)fd;
  (void)bytes;
  return false;
#endif
}

// The most a header adds to a message: "Content-Length: " and 20 digits and two line ends.
constexpr std::size_t kHeaderBytes = 40;

}  // namespace

OutgoingChannel make_outgoing_channel() {
  auto [sender, receiver] = runtime::make_channel<JsonText>();
  return {Client(std::move(sender)), std::move(receiver)};
}

asio::awaitable<void> writer_task(runtime::Receiver<JsonText> receiver, int fd) {
  widen_pipe(fd);
  std::vector<JsonText> batch;
  for (;;) {
    auto message = co_await receiver.receive();
    if (!message) co_return;
    batch.clear();
    std::size_t bytes = message->size();
    batch.push_back(std::move(*message));
    while (bytes < kBatchBytes) {
      auto more = receiver.try_receive();
      if (!more) break;
      bytes += more->size();
      batch.push_back(std::move(*more));
    }
    // What fits in the pipe is written on the event loop, at once; a write that may have to wait for
    // the client to read must not hold the loop up, and runs on the blocking pool.
    bool ok = room_in_pipe(fd, bytes + kHeaderBytes * batch.size())
                  ? write_framed(fd, batch)
                  : co_await runtime::run_blocking([fd, &batch] { return write_framed(fd, batch); });
    if (!ok) co_return;
  }
}

JsonText response_message(const nlohmann::json& id, const Result<JsonText, RpcError>& outcome) {
  JsonText message;
  std::string& out = message.text;
  if (outcome.ok()) {
    out.reserve(outcome.value().size() + 40);
    out += "{\"id\":";
    append_json(out, id);
    out += ",\"jsonrpc\":\"2.0\",\"result\":";
    append_whole(out, outcome.value());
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
  out.reserve(params.size() + method.size() + 40);
  out += "{\"jsonrpc\":\"2.0\",\"method\":";
  append_json_string(out, method);
  out += ",\"params\":";
  append_whole(out, params);
  out.push_back('}');
  return message;
}

void send_notification(const Client& client, std::string_view method, const JsonText& params) {
  client.send(notification_message(method, params));
}

JsonText request_message(std::uint64_t id, std::string_view method) {
  JsonText message;
  std::string& out = message.text;
  out += "{\"id\":";
  append_json_unsigned(out, id);
  out += ",\"jsonrpc\":\"2.0\",\"method\":";
  append_json_string(out, method);
  out.push_back('}');
  return message;
}

void send_request(const Client& client, std::uint64_t id, std::string_view method) {
  client.send(request_message(id, method));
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

void DiagnosticsText::add(const Diagnostic& diagnostic) {
  constexpr std::size_t kPieceBytes = kSharedHeadBytes;
  // A piece a publication still sends is not written to again.
  if (pieces_.empty() || pieces_.back()->size() >= kPieceBytes || pieces_.back().use_count() > 1) {
    if (!pieces_.empty()) bytes_ += pieces_.back()->size();
    pieces_.push_back(std::make_shared<std::string>());
    pieces_.back()->reserve(kPieceBytes + 4096);
  }
  std::string& out = *pieces_.back();
  if (count_++ > 0) out.push_back(',');
  append_value(out, diagnostic);
}

void DiagnosticsText::add(const std::vector<Diagnostic>& diagnostics) {
  for (const Diagnostic& diagnostic : diagnostics) add(diagnostic);
}

std::size_t DiagnosticsText::bytes() const { return bytes_ + (pieces_.empty() ? 0 : pieces_.back()->size()); }

void DiagnosticsText::append_to(std::string& out) const {
  for (const auto& piece : pieces_) out += *piece;
}

std::string DiagnosticsText::elements() const {
  std::string out;
  append_to(out);
  return out;
}

DiagnosticsText diagnostics_text(const std::vector<Diagnostic>& diagnostics) {
  DiagnosticsText out;
  out.add(diagnostics);
  return out;
}

void publish_diagnostics(const Client& client, std::string_view uri,
                         const std::vector<Diagnostic>& diagnostics) {
  publish_diagnostics(client, uri, DiagnosticsText{}, diagnostics);
}

void publish_diagnostics(const Client& client, std::string_view uri, const DiagnosticsText& head,
                         const std::vector<Diagnostic>& tail) {
  // notification_message of the params {"diagnostics":[...],"uri":...}, without a copy of them.
  JsonText message{
      "{\"jsonrpc\":\"2.0\",\"method\":\"textDocument/publishDiagnostics\",\"params\":{\"diagnostics\":["};
  // A long head goes out from its pieces; a short one is copied in.
  const bool shared = head.bytes() >= kSharedHeadBytes;
  std::string& out = shared ? message.tail : message.text;
  out.reserve(out.size() + (shared ? 0 : head.bytes()) + tail.size() * 160 + uri.size() + 16);
  if (shared) {
    message.shared.assign(head.pieces_.begin(), head.pieces_.end());
  } else {
    head.append_to(out);
  }
  bool first = head.count() == 0;
  for (const Diagnostic& diagnostic : tail) {
    if (!first) out.push_back(',');
    first = false;
    append_value(out, diagnostic);
  }
  out += "],\"uri\":";
  append_json_string(out, uri);
  out += "}}";
  client.send(std::move(message));
}

void handle_initialized(const Client& client) {
  log_message(client, kMessageInfo, "kovix-analyzer initialized");
}

}  // namespace kovix::lsp
