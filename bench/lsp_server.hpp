#pragma once
// The server binary as a child process with pipes on its standard input and output, driven one
// message at a time as an editor drives it, for the benchmarks that time answers through the
// binary. Build the binary without sanitizers for figures.

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kovix::bench {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

inline const char* binary_path() {
  const char* env = std::getenv("KOVIX_BINARY");
  return env != nullptr && *env != '\0' ? env : KOVIX_BINARY;
}

class Server {
 public:
  Server() {
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      int null = ::open("/dev/null", O_WRONLY);
      if (null >= 0) ::dup2(null, 2);
      ::close(in[1]);
      ::close(out[0]);
      ::execl(binary_path(), binary_path(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    in_ = in[1];
    out_ = out[0];
  }
  ~Server() {
    if (in_ >= 0) ::close(in_);
    if (out_ >= 0) ::close(out_);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  void send(const json& message) {
    std::string body = message.dump();
    std::string bytes = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    std::size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = ::write(in_, bytes.data() + done, bytes.size() - done);
      if (n <= 0) throw std::runtime_error("write to the server failed");
      done += static_cast<std::size_t>(n);
    }
  }

  // The next message, waiting at most 30 s.
  json receive() { return json::parse(receive_body()); }

  // The next message's body as received, unparsed, so that the client's own JSON parsing is not
  // timed with the server.
  std::string receive_body() {
    if (auto body = receive_body_within(30'000)) return *body;
    throw std::runtime_error("the server did not answer");
  }

  // The next message's body, or none when nothing comes within `timeout_ms`.
  std::optional<std::string> receive_body_within(int timeout_ms) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      if (auto body = take()) return body;
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      pollfd fd{out_, POLLIN, 0};
      if (left <= 0 || ::poll(&fd, 1, static_cast<int>(left)) <= 0) return std::nullopt;
      // Read straight into the buffer, a MiB at a time: a publication may run to tens of MiB.
      constexpr std::size_t kChunk = std::size_t{1} << 20;
      const std::size_t before = buffer_.size();
      buffer_.resize(before + kChunk);
      ssize_t n = ::read(out_, buffer_.data() + before, kChunk);
      buffer_.resize(before + static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
      if (n <= 0) throw std::runtime_error("the server ended");
    }
  }

  // The body of the next publishDiagnostics notification, or none within `timeout_ms`.
  std::optional<std::string> receive_publish_within(int timeout_ms) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      std::optional<std::string> body = receive_body_within(static_cast<int>(std::max<long long>(left, 0)));
      if (!body) return std::nullopt;
      if (body->find(R"("method":"textDocument/publishDiagnostics")") != std::string::npos) return body;
      keep_log(*body);
    }
  }

  // Reads messages until a log message holding `needle` comes (true), or `timeout_ms` passes
  // (false); the messages read on the way are dropped, the log messages kept for `logged`.
  bool wait_for_log(std::string_view needle, int timeout_ms) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      std::optional<std::string> body = receive_body_within(static_cast<int>(std::max<long long>(left, 0)));
      if (!body) return false;
      keep_log(*body);
      if (body->find(R"("method":"window/logMessage")") != std::string::npos &&
          body->find(needle) != std::string::npos)
        return true;
    }
  }

  // How many log messages seen so far held `needle`.
  std::size_t count_logged(std::string_view needle) const {
    std::size_t count = 0;
    for (std::size_t at = logs_.find(needle); at != std::string::npos; at = logs_.find(needle, at + 1))
      ++count;
    return count;
  }

  // The log messages kept so far, one a line.
  const std::string& logs() const { return logs_; }

  // Whether a log message that went by while waiting for publications held `needle`.
  bool logged(std::string_view needle) const { return logs_.find(needle) != std::string::npos; }

  // The body of the next publishDiagnostics notification.
  std::string receive_publish() {
    for (;;) {
      std::string body = receive_body();
      if (body.find(R"("method":"textDocument/publishDiagnostics")") != std::string::npos) return body;
      keep_log(body);
    }
  }

  // Sends a request and waits for its response, whose body comes back as received; notifications
  // on the way are dropped, log messages kept. The server writes keys in order, so a response begins
  // with its id.
  std::string call(const std::string& method, const json& params) {
    const int id = ++next_id_;
    send({{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}});
    const std::string start = "{\"id\":" + std::to_string(id) + ",";
    for (;;) {
      std::string body = receive_body();
      if (body.starts_with(start)) return body;
      keep_log(body);
    }
  }

  // VmRSS of the child, in MiB.
  double resident_mib() const { return status_mib("VmRSS:"); }
  // VmHWM of the child, its peak resident, in MiB.
  double peak_resident_mib() const { return status_mib("VmHWM:"); }

  // The CPU time of the child and of the children it waited for (cargo, rustc), in milliseconds.
  double cpu_ms() const {
    std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The fields after the command's name, which is in parentheses and may hold spaces.
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) return -1;
    std::vector<double> fields;
    for (std::size_t at = close + 2; at < text.size() && fields.size() < 15;) {
      const std::size_t end = std::min(text.find(' ', at), text.size());
      fields.push_back(std::atof(text.substr(at, end - at).c_str()));
      at = end + 1;
    }
    if (fields.size() < 15) return -1;
    // utime, stime, cutime and cstime are fields 14 to 17 of the line, 11 to 14 after the name.
    return (fields[11] + fields[12] + fields[13] + fields[14]) * 1000.0 /
           static_cast<double>(::sysconf(_SC_CLK_TCK));
  }

 private:
  double status_mib(std::string_view field) const {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.rfind(field, 0) == 0) return std::stod(line.substr(field.size())) / 1024.0;
    }
    return -1;
  }

  void keep_log(const std::string& body) {
    if (body.find(R"("method":"window/logMessage")") != std::string::npos) logs_ += body + "\n";
  }

  std::optional<std::string> take() {
    std::size_t end = buffer_.find("\r\n\r\n");
    if (end == std::string::npos) return std::nullopt;
    std::size_t at = buffer_.find("Content-Length: ");
    if (at == std::string::npos || at > end) throw std::runtime_error("bad header");
    std::size_t length = std::stoul(buffer_.substr(at + 16, end - at - 16));
    if (buffer_.size() < end + 4 + length) return std::nullopt;
    std::string body = buffer_.substr(end + 4, length);
    buffer_.erase(0, end + 4 + length);
    return body;
  }

  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  int next_id_ = 0;
  std::string buffer_;
  std::string logs_;  // the log messages seen by the publication readers
};

inline json did_open(const std::string& uri, const std::string& text) {
  return {
      {"jsonrpc", "2.0"},
      {"method", "textDocument/didOpen"},
      {"params", {{"textDocument", {{"uri", uri}, {"languageId", "rsx"}, {"version", 1}, {"text", text}}}}}};
}

inline json did_change(const std::string& uri, int version, const std::string& text) {
  return {{"jsonrpc", "2.0"},
          {"method", "textDocument/didChange"},
          {"params",
           {{"textDocument", {{"uri", uri}, {"version", version}}},
            {"contentChanges", json::array({{{"text", text}}})}}}};
}

// One watched-file event: `type` 1 created, 2 changed, 3 deleted.
inline json did_change_watched(const std::string& uri, int type) {
  return {{"jsonrpc", "2.0"},
          {"method", "workspace/didChangeWatchedFiles"},
          {"params", {{"changes", json::array({{{"uri", uri}, {"type", type}}})}}}};
}

inline json text_document(const std::string& uri) { return {{"textDocument", {{"uri", uri}}}}; }

inline json at(const std::string& uri, unsigned line, unsigned character) {
  return {{"textDocument", {{"uri", uri}}}, {"position", {{"line", line}, {"character", character}}}};
}

// The position `offset` bytes into the first occurrence of `needle` (ASCII text).
inline json at_text(const std::string& uri, const std::string& text, const std::string& needle,
                    unsigned offset) {
  const std::size_t found = text.find(needle) + offset;
  const std::size_t line_start = text.rfind('\n', found) + 1;
  const auto line =
      static_cast<unsigned>(std::count(text.begin(), text.begin() + static_cast<long>(found), '\n'));
  return at(uri, line, static_cast<unsigned>(found - line_start));
}

inline double percentile(std::vector<double> samples, double p) {
  std::sort(samples.begin(), samples.end());
  std::size_t index = static_cast<std::size_t>(p * static_cast<double>(samples.size() - 1) + 0.5);
  return samples[std::min(index, samples.size() - 1)];
}

inline double elapsed_ms(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace kovix::bench
