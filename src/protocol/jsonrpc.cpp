#include "protocol/jsonrpc.hpp"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <asio/posix/stream_descriptor.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <system_error>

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

FdByteSource::FdByteSource(int fd) : fd_(fd) {
  struct stat st {};
  loop_waits_ =
      ::fstat(fd, &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) || S_ISCHR(st.st_mode));
}

asio::awaitable<bool> FdByteSource::wait_readable() {
  if (!loop_waits_) co_return false;
  // What has come already (a burst of messages, the end of the input) is read without a wait.
  pollfd ready{fd_, POLLIN, 0};
  if (::poll(&ready, 1, 0) > 0) co_return true;
  try {
    // Registered for this one wait: a registration kept with the source would outlive the loop
    // that watches it when the source outlives the loop.
    asio::posix::stream_descriptor watch(co_await asio::this_coro::executor, fd_);
    struct Release {
      asio::posix::stream_descriptor& watch;
      ~Release() { (void)watch.release(); }  // the descriptor stays open: it is the caller's
    } release{watch};
    co_await watch.async_wait(asio::posix::descriptor_base::wait_read, asio::use_awaitable);
    co_return true;
  } catch (const std::system_error&) {
  }
  loop_waits_ = false;
  co_return false;
}

asio::awaitable<Result<std::size_t, std::string>> FdByteSource::read_some(std::span<char> buffer) {
  while (co_await wait_readable()) {
    // Readable: what has come is read without blocking the loop, and an inherited non-blocking
    // descriptor that was readable for someone else first is waited on again.
    const ssize_t n = ::read(fd_, buffer.data(), buffer.size());
    if (n >= 0) co_return static_cast<std::size_t>(n);
    if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
    co_return Err(std::string("read: ") + std::strerror(errno));
  }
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

asio::awaitable<Result<std::size_t, std::string>> ByteSource::read_into(std::string& out, std::size_t n) {
  std::size_t appended = 0;
  while (appended < n) {
    const std::size_t chunk = std::min(n - appended, kDirectReadChunk);
    const std::size_t before = out.size();
    out.resize(before + chunk);
    auto got = co_await read_some(std::span<char>(out.data() + before, chunk));
    if (!got) {
      out.resize(before);
      co_return Err(std::move(got).error());
    }
    out.resize(before + *got);
    if (*got == 0) break;
    appended += *got;
  }
  co_return appended;
}

asio::awaitable<Result<std::size_t, std::string>> FdByteSource::read_into(std::string& out, std::size_t n) {
  const int fd = fd_;
  std::string* into = &out;  // untouched on the event loop while the task runs
  co_return co_await runtime::run_blocking([fd, into, n]() -> Result<std::size_t, std::string> {
    std::string& out = *into;
    const std::size_t start = out.size();
    const std::size_t goal = start + n;
    std::size_t filled = start;
    while (filled < goal) {
      if (filled == out.size()) {
        // Doubling from a chunk, so that a length the input does not hold reserves nothing ahead.
        out.resize(std::min(goal, filled + std::max(kDirectReadChunk, filled - start)));
      }
      auto got = blocking_read(fd, out.data() + filled, out.size() - filled);
      if (!got) {
        out.resize(filled);
        return Err(std::move(got).error());
      }
      if (*got == 0) break;
      filled += *got;
    }
    out.resize(filled);
    return filled - start;
  });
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
      // Like any buffered reader, a large read bypasses the buffer.
      auto got = co_await source_.read_into(out, static_cast<std::size_t>(n));
      if (!got) co_return Err(ReadError{std::move(got).error()});
      if (*got < n) co_return Err(ReadError{"early eof"});
      co_return std::monostate{};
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

asio::awaitable<Result<std::string, ReadError>> read_body(BufferedReader& reader) {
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
  co_return std::move(body);
}

asio::awaitable<Result<nlohmann::json, ReadError>> parse_body(std::string body) {
  // A large body (a whole document's text) is parsed on the blocking pool, so that the event loop
  // goes on answering meanwhile.
  std::optional<nlohmann::json> value;
  if (body.size() >= kPooledBodyLength) {
    value = co_await runtime::run_blocking([&body] { return parse_json_body(body); });
  } else {
    value = parse_json_body(body);
  }
  if (!value) co_return Err(ReadError{"message body is not one JSON value"});
  co_return std::move(*value);
}

asio::awaitable<Result<nlohmann::json, ReadError>> read_message(BufferedReader& reader) {
  auto body = co_await read_body(reader);
  if (!body) co_return Err(std::move(body).error());
  co_return co_await parse_body(std::move(*body));
}

namespace {

// Steps over JSON text without building its values. Strings are skipped with memchr, so the
// cost of a body is about that of finding its quotation marks.
class Skimmer {
 public:
  explicit Skimmer(std::string_view text) : text_(text) {}

  bool eat(char c) {
    space();
    if (at_ >= text_.size() || text_[at_] != c) return false;
    ++at_;
    return true;
  }

  // The unescaped value of the string here; none when there is none.
  std::optional<std::string> string_value() {
    const std::optional<std::string_view> token = string_token();
    if (!token) return std::nullopt;
    if (token->find('\\') == std::string_view::npos) return std::string(token->substr(1, token->size() - 2));
    nlohmann::json value = nlohmann::json::parse(*token, nullptr, /*allow_exceptions=*/false);
    if (!value.is_string()) return std::nullopt;
    return value.get<std::string>();
  }

  bool null_here() {
    space();
    return text_.substr(at_).starts_with("null");
  }

  bool skip_value() {
    space();
    if (at_ >= text_.size()) return false;
    const char c = text_[at_];
    if (c == '"') return string_token().has_value();
    if (c == '{' || c == '[') {
      std::size_t depth = 0;
      while (at_ < text_.size()) {
        const char d = text_[at_];
        if (d == '"') {
          if (!string_token()) return false;
          continue;
        }
        ++at_;
        if (d == '{' || d == '[') {
          ++depth;
        } else if ((d == '}' || d == ']') && --depth == 0) {
          return true;
        }
      }
      return false;
    }
    const std::size_t from = at_;
    while (at_ < text_.size() && !is_delimiter(text_[at_])) ++at_;
    return at_ > from;
  }

  // Calls on_member(key) for each member of the object here, which must step over its value.
  template <typename OnMember>
  bool members(OnMember on_member) {
    if (!eat('{')) return false;
    if (eat('}')) return true;
    do {
      const std::optional<std::string> key = string_value();
      if (!key || !eat(':') || !on_member(*key)) return false;
    } while (eat(','));
    return eat('}');
  }

  // Whether the next value starts with `c` (an object with '{', a string with '"').
  bool next_is(char c) {
    space();
    return at_ < text_.size() && text_[at_] == c;
  }

 private:
  static bool is_delimiter(char c) {
    return c == ',' || c == '}' || c == ']' || c == ' ' || c == '\t' || c == '\r' || c == '\n';
  }

  void space() {
    while (at_ < text_.size() &&
           (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\r' || text_[at_] == '\n'))
      ++at_;
  }

  // The string token here, its quotation marks included.
  std::optional<std::string_view> string_token() {
    space();
    if (at_ >= text_.size() || text_[at_] != '"') return std::nullopt;
    const std::size_t from = at_;
    std::size_t search = from + 1;
    for (;;) {
      const void* quote = std::memchr(text_.data() + search, '"', text_.size() - search);
      if (quote == nullptr) return std::nullopt;
      const std::size_t end = static_cast<std::size_t>(static_cast<const char*>(quote) - text_.data());
      // A quotation mark after an odd number of backslashes is part of the string.
      std::size_t backslashes = 0;
      while (end - backslashes > from + 1 && text_[end - 1 - backslashes] == '\\') ++backslashes;
      if (backslashes % 2 == 0) {
        at_ = end + 1;
        return text_.substr(from, at_ - from);
      }
      search = end + 1;
    }
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace

std::optional<Envelope> skim_envelope(std::string_view body) {
  Skimmer skim(body);
  Envelope out;
  bool has_method = false;
  // A member named twice counts as the parse counts it: the last one.
  const bool read = skim.members([&](const std::string& key) {
    if (key == "method") {
      std::optional<std::string> method = skim.string_value();
      if (!method) return false;
      out.method = std::move(*method);
      has_method = true;
      return true;
    }
    if (key == "id") {
      out.request = !skim.null_here();
      return skim.skip_value();
    }
    if (key != "params") return skim.skip_value();
    out.document_uri.reset();
    if (!skim.next_is('{')) return skim.skip_value();
    return skim.members([&](const std::string& param) {
      if (param != "textDocument") return skim.skip_value();
      out.document_uri.reset();
      if (!skim.next_is('{')) return skim.skip_value();
      return skim.members([&](const std::string& member) {
        if (member != "uri") return skim.skip_value();
        if (!skim.next_is('"')) return skim.skip_value();
        out.document_uri = skim.string_value();
        return out.document_uri.has_value();
      });
    });
  });
  if (!read || !has_method) return std::nullopt;
  return out;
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
