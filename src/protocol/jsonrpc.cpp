#include "protocol/jsonrpc.hpp"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "runtime/runtime.hpp"
#include "support/number.hpp"
#include "support/unicode.hpp"

namespace kovix::lsp {

namespace {

constexpr std::string_view kContentLength = "Content-Length: ";

Result<std::size_t, std::string> blocking_read(int fd, char* data, std::size_t size) {
  for (;;) {
    ssize_t n = ::read(fd, data, size);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, -1) < 0 && errno != EINTR) return Err(std::string("poll: ") + std::strerror(errno));
      continue;
    }
    return Err(std::string("read: ") + std::strerror(errno));
  }
}

}  // namespace

asio::awaitable<Result<std::size_t, std::string>> FdByteSource::read_some(std::span<char> buffer) {
  int fd = fd_;
  char* data = buffer.data();
  std::size_t size = buffer.size();
  co_return co_await runtime::run_blocking([fd, data, size] { return blocking_read(fd, data, size); });
}

asio::awaitable<Result<std::size_t, std::string>> MemoryByteSource::read_some(std::span<char> buffer) {
  std::size_t n = std::min({buffer.size(), chunk_, data_.size() - offset_});
  std::memcpy(buffer.data(), data_.data() + offset_, n);
  offset_ += n;
  co_return n;
}

BufferedReader::BufferedReader(ByteSource& source, std::size_t capacity)
    : source_(source), buffer_(std::max<std::size_t>(capacity, 1)) {}

asio::awaitable<Result<std::size_t, ReadError>> BufferedReader::fill() {
  begin_ = 0;
  end_ = 0;
  auto n = co_await source_.read_some(std::span<char>(buffer_.data(), buffer_.size()));
  if (!n) co_return Err(ReadError{std::move(n).error()});
  end_ = *n;
  co_return *n;
}

asio::awaitable<Result<std::size_t, ReadError>> BufferedReader::read_line(std::string& line) {
  std::size_t appended = 0;
  for (;;) {
    if (begin_ == end_) {
      auto n = co_await fill();
      if (!n) co_return Err(std::move(n).error());
      if (*n == 0) co_return appended;
    }
    const char* start = buffer_.data() + begin_;
    std::size_t available = end_ - begin_;
    const void* newline = std::memchr(start, '\n', available);
    std::size_t take = newline ? static_cast<const char*>(newline) - start + 1 : available;
    line.append(start, take);
    begin_ += take;
    appended += take;
    if (newline) co_return appended;
  }
}

asio::awaitable<Result<std::monostate, ReadError>> BufferedReader::read_exact(std::uint64_t n,
                                                                              std::string& out) {
  while (n > 0) {
    if (begin_ == end_ && n >= buffer_.size()) {
      // Like any buffered reader, a large read bypasses the buffer: one read of the source per
      // chunk instead of one per buffer-full. The chunk bounds what is reserved ahead of the bytes.
      const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(n, kDirectReadChunk));
      const std::size_t before = out.size();
      out.resize(before + chunk);
      auto got = co_await source_.read_some(std::span<char>(out.data() + before, chunk));
      if (!got) {
        out.resize(before);
        co_return Err(ReadError{std::move(got).error()});
      }
      out.resize(before + *got);
      if (*got == 0) co_return Err(ReadError{"early eof"});
      n -= *got;
      continue;
    }
    if (begin_ == end_) {
      auto got = co_await fill();
      if (!got) co_return Err(std::move(got).error());
      if (*got == 0) co_return Err(ReadError{"early eof"});
    }
    std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(n, end_ - begin_));
    out.append(buffer_.data() + begin_, take);
    begin_ += take;
    n -= take;
  }
  co_return std::monostate{};
}

std::optional<std::uint64_t> content_length_header(std::string_view trimmed_line) {
  if (!trimmed_line.starts_with(kContentLength)) return std::nullopt;
  return parse_u64(trimmed_line.substr(kContentLength.size())).value_or(0);
}

std::optional<nlohmann::json> parse_json_body(std::string_view body) {
  // The JSON library would skip a byte order mark; the protocol has none.
  if (body.starts_with("\xEF\xBB\xBF")) return std::nullopt;
  bool acceptable = true;
  auto check = [&acceptable](int depth, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
    using Event = nlohmann::json::parse_event_t;
    // depth counts the containers around the one that starts, so the outermost is at 0.
    if ((event == Event::object_start || event == Event::array_start) && depth >= kMaxJsonDepth) {
      acceptable = false;
    } else if (event == Event::value && parsed.is_number_float() && !std::isfinite(parsed.get<double>())) {
      acceptable = false;  // a number like 1e400 is out of range, not infinity
    }
    return true;
  };
  nlohmann::json value = nlohmann::json::parse(body.begin(), body.end(), check, /*allow_exceptions=*/false);
  if (value.is_discarded() || !acceptable) return std::nullopt;
  return value;
}

asio::awaitable<Result<nlohmann::json, ReadError>> read_message(BufferedReader& reader) {
  std::uint64_t length = 0;
  std::string line;
  for (;;) {
    line.clear();
    auto n = co_await reader.read_line(line);
    if (!n) co_return Err(std::move(n).error());
    if (*n == 0) co_return Err(ReadError{"stream closed"});
    if (!is_valid_utf8(line)) co_return Err(ReadError{"stream did not contain valid UTF-8"});
    std::string_view trimmed = trim(line);
    if (trimmed.empty()) break;
    if (auto value = content_length_header(trimmed)) length = *value;
  }
  if (length > kMaxBodyLength) co_return Err(ReadError{"message body too large"});
  std::string body;
  body.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(length, kReaderBufferSize * 8)));
  auto got = co_await reader.read_exact(length, body);
  if (!got) co_return Err(std::move(got).error());
  // A large body (a whole document's text) is parsed on the blocking pool, so that the event loop
  // goes on answering meanwhile; the next message is still read only after this one.
  std::optional<nlohmann::json> value;
  if (body.size() >= kPooledBodyLength) {
    value = co_await runtime::run_blocking([&body] { return parse_json_body(body); });
  } else {
    value = parse_json_body(body);
  }
  if (!value) co_return Err(ReadError{"message body is not one JSON value"});
  co_return std::move(*value);
}

IncomingMessage classify_message(nlohmann::json value) {
  if (!value.is_object()) return DroppedMessage{};
  auto method = value.find("method");
  if (method == value.end() || !method->is_string()) return DroppedMessage{};
  std::string name = method->get<std::string>();
  if (name == "exit") return ExitMessage{};
  nlohmann::json params;
  if (auto p = value.find("params"); p != value.end()) params = std::move(*p);
  if (auto id = value.find("id"); id != value.end() && !id->is_null()) {
    return RequestMessage{std::move(*id), std::move(name), std::move(params)};
  }
  return NotificationMessage{std::move(name), std::move(params)};
}

}  // namespace kovix::lsp
