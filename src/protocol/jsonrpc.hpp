#pragma once
// Incoming JSON-RPC messages: Content-Length framing over a byte stream, the JSON reader for
// bodies, and the classification of a body into request, notification, exit or nothing.

#include <asio/awaitable.hpp>
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "support/result.hpp"

namespace kovix::lsp {

// A source of bytes read on demand. read_some gives the number of bytes read (0 at end of input)
// or the description of a failed read.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual asio::awaitable<Result<std::size_t, std::string>> read_some(std::span<char> buffer) = 0;
  // Appends up to n bytes to `out`, fewer only at end of input; gives the count appended. Storage
  // grows with the bytes that arrive. This one reads chunk by chunk with read_some.
  virtual asio::awaitable<Result<std::size_t, std::string>> read_into(std::string& out, std::size_t n);
};

// Reads a file descriptor the process does not own (it is never closed here), only when asked.
// A pipe, a socket or a terminal is waited on by the event loop itself, which then reads what has
// come: a message costs one wake-up, not a pool thread's and then the loop's. A regular file, or a
// device the loop cannot wait on, is read with a blocking read(2) on the blocking pool. An
// inherited non-blocking descriptor is polled rather than switched to blocking mode (the open file
// description is shared with the parent).
class FdByteSource final : public ByteSource {
 public:
  explicit FdByteSource(int fd);
  asio::awaitable<Result<std::size_t, std::string>> read_some(std::span<char> buffer) override;
  // All of it in one task on the blocking pool: a large body costs the event loop one wait, not
  // one per pipe-full.
  asio::awaitable<Result<std::size_t, std::string>> read_into(std::string& out, std::size_t n) override;

 private:
  // Waits on the event loop until the descriptor is readable; false when the loop cannot wait on
  // it, and from then on the blocking pool reads.
  asio::awaitable<bool> wait_readable();

  int fd_;
  bool loop_waits_;  // a pipe, a socket or a character device
};

// The same bytes from memory, at most `chunk` bytes per read (to exercise split input).
class MemoryByteSource final : public ByteSource {
 public:
  explicit MemoryByteSource(std::string data, std::size_t chunk = 8192)
      : data_(std::move(data)), chunk_(chunk) {}
  asio::awaitable<Result<std::size_t, std::string>> read_some(std::span<char> buffer) override;

 private:
  std::string data_;
  std::size_t chunk_;
  std::size_t offset_ = 0;
};

struct ReadError {
  std::string message;
};

inline constexpr std::size_t kReaderBufferSize = 8192;
// The most a body read asks of the source at once when it bypasses the buffer.
inline constexpr std::size_t kDirectReadChunk = std::size_t{1} << 20;
// Bodies larger than this are refused as a read error instead of being buffered.
inline constexpr std::uint64_t kMaxBodyLength = std::uint64_t{1} << 30;
// Bodies of at least this many bytes are parsed off the event loop.
inline constexpr std::size_t kPooledBodyLength = std::size_t{1} << 20;
// Arrays and objects may nest this deep in a body, no deeper.
inline constexpr int kMaxJsonDepth = 127;

class BufferedReader {
 public:
  explicit BufferedReader(ByteSource& source, std::size_t capacity = kReaderBufferSize);

  // Appends bytes up to and including the next line feed, or to the end of input. The count of
  // bytes appended is 0 only at end of input.
  asio::awaitable<Result<std::size_t, ReadError>> read_line(std::string& line);
  // Appends exactly n bytes; "early eof" when the input ends first. Storage grows with the bytes
  // that actually arrive, never to n up front.
  asio::awaitable<Result<std::monostate, ReadError>> read_exact(std::uint64_t n, std::string& out);

 private:
  asio::awaitable<Result<std::size_t, ReadError>> fill();

  ByteSource& source_;
  std::vector<char> buffer_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
};

// The value of a "Content-Length: " header line (already trimmed), or nothing when the line is
// not one. A malformed number gives 0.
std::optional<std::uint64_t> content_length_header(std::string_view trimmed_line);

// One JSON value with optional space, tab, CR or LF around it; no byte order mark; arrays and
// objects nested at most kMaxJsonDepth deep; numbers within the range of a double.
std::optional<nlohmann::json> parse_json_body(std::string_view body);

// Reads one framed message and gives its body's JSON value.
asio::awaitable<Result<nlohmann::json, ReadError>> read_message(BufferedReader& reader);
// Reads one framed message and gives its body, not yet parsed.
asio::awaitable<Result<std::string, ReadError>> read_body(BufferedReader& reader);
// parse_json_body, on the blocking pool for a large body; an error when it is not one JSON value.
asio::awaitable<Result<nlohmann::json, ReadError>> parse_body(std::string body);

// What a body says of itself before it is parsed, found by skipping over every other value: its
// "method", whether it has a non-null "id", and its "params"."textDocument"."uri" when that is a
// string. None when the body is not an object, its method is not a string, or a member could not
// be told apart without parsing it (the parse then decides).
struct Envelope {
  std::string method;
  bool request = false;
  std::optional<std::string> document_uri;
};
std::optional<Envelope> skim_envelope(std::string_view body);

struct RequestMessage {
  nlohmann::json id;  // any value but null, echoed unchanged in the response
  std::string method;
  nlohmann::json params;  // null when absent
};
struct NotificationMessage {
  std::string method;
  nlohmann::json params;
};
struct ExitMessage {};
// Not an object, or no string "method": dropped without an answer.
struct DroppedMessage {};

using IncomingMessage = std::variant<DroppedMessage, ExitMessage, RequestMessage, NotificationMessage>;

IncomingMessage classify_message(nlohmann::json value);

}  // namespace kovix::lsp
