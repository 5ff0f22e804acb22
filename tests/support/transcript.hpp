#pragma once
// Whole-server transcripts: the real binary (from KOVIX_BINARY) is started as a child with pipes
// on its standard input, output and error; tests send framed JSON-RPC messages, read framed
// replies with a time limit, close the input and collect the exit code and everything written.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kovix::testing {

inline constexpr std::chrono::milliseconds kTranscriptTimeout{20'000};

// "Content-Length: N\r\n\r\n" followed by the body.
std::string frame_body(std::string_view body);
std::string frame(const nlohmann::json& message);

nlohmann::json request(const nlohmann::json& id, std::string_view method,
                       const nlohmann::json& params = nullptr);
nlohmann::json notification(std::string_view method, const nlohmann::json& params = nullptr);

// The document notifications of an editor with full synchronisation.
nlohmann::json did_open(const std::string& uri, const std::string& text, int version = 1);
nlohmann::json did_change(const std::string& uri, const std::string& text, int version = 2);
nlohmann::json did_close(const std::string& uri);

struct Received {
  std::string body;      // the exact bytes of the body
  nlohmann::json value;  // the body parsed (discarded when it is not JSON)
};

// What is left of a framed output stream: whole messages, and whether bytes that do not form a
// whole message remain.
struct Unframed {
  std::vector<Received> messages;
  std::string rest;
};
Unframed unframe(std::string_view output);

struct ServerOptions {
  std::vector<std::string> environment;  // extra "NAME=value" entries, replacing inherited ones
  std::filesystem::path working_directory;
  bool nonblocking_input = false;  // the child's standard input is non-blocking, as when inherited so
};

class ServerProcess {
 public:
  explicit ServerProcess(ServerOptions options = {});
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  void send(const nlohmann::json& message) { send_raw(frame(message)); }
  // Writes all bytes while draining the child's output, so a chatty server cannot block the test.
  void send_raw(std::string_view bytes);
  void close_input();
  // Stops reading the child's output, as a client that went away.
  void close_output();

  // The next whole message, or nothing when none arrives within the time limit or the output ends.
  std::optional<Received> read_message(std::chrono::milliseconds timeout = kTranscriptTimeout);
  // Reads until the output ends or the time limit passes.
  void read_to_end(std::chrono::milliseconds timeout = kTranscriptTimeout);

  // Closes the input, reads the output to its end and waits for the exit. The exit code, or
  // 128 + the signal number when the child was killed, or -1 when it did not end in time.
  int wait_exit(std::chrono::milliseconds timeout = kTranscriptTimeout);

  const std::string& output() const { return output_; }  // everything read from standard output
  const std::string& errors() const { return errors_; }  // everything read from standard error
  std::size_t unread_offset() const { return consumed_; }

 private:
  bool pump(int timeout_ms, bool want_write);  // false once both outputs have ended

  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  int err_ = -1;
  std::string output_;
  std::string errors_;
  std::size_t consumed_ = 0;
  std::string input_;  // everything sent, for the check of the records the server wrote
  std::optional<int> exit_code_;
};

struct Transcript {
  int exit_code = -1;
  std::vector<Received> messages;
  std::string rest;  // output bytes after the last whole message
  std::string errors;
};

// Sends the bytes, closes the input and collects everything until the child exits.
Transcript run_transcript(std::string_view input, ServerOptions options = {});

// The bodies of the whole messages, in order.
std::vector<std::string> bodies(const Transcript& transcript);

// The same without what the Rust engine adds on its own schedule: the log messages of a workspace
// load (it runs beside the messages), and a publication of diagnostics that repeats the previous one
// of its document (the engine's diagnostics, once loaded, found nothing to add).
std::vector<std::string> bodies_besides_the_engine(const Transcript& transcript);

// Whether a message is the log message of a workspace load starting, ending or failing, or one
// of its progress lines (what it read).
bool is_workspace_load_log(const nlohmann::json& message);

// A shutdown request with id "end" followed by exit. Notifications are handled in order before
// the next message is read, so its answer comes after everything they publish.
std::string end_marker();
inline constexpr char kEndAnswer[] = R"({"id":"end","jsonrpc":"2.0","result":null})";

}  // namespace kovix::testing
