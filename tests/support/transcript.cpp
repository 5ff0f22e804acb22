#include "support/transcript.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <stdexcept>
#include <thread>

#include "support/written_records.hpp"

extern char** environ;

namespace kovix::testing {

namespace {

using Clock = std::chrono::steady_clock;

void set_nonblocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

int remaining_ms(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

// Appends what is available; false at end of stream.
bool drain(int fd, std::string& into) {
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      into.append(buf, static_cast<std::size_t>(n));
      continue;
    }
    if (n == 0) return false;
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EWOULDBLOCK;
  }
}

std::optional<Received> take_message(const std::string& output, std::size_t& offset) {
  std::size_t header_end = output.find("\r\n\r\n", offset);
  if (header_end == std::string::npos) return std::nullopt;
  std::string_view header(output.data() + offset, header_end - offset);
  constexpr std::string_view kName = "Content-Length: ";
  if (!header.starts_with(kName)) throw std::runtime_error("unexpected header: " + std::string(header));
  std::size_t length = std::stoul(std::string(header.substr(kName.size())));
  std::size_t body_start = header_end + 4;
  if (output.size() < body_start + length) return std::nullopt;
  Received r;
  r.body = output.substr(body_start, length);
  r.value = nlohmann::json::parse(r.body, nullptr, false);
  offset = body_start + length;
  return r;
}

}  // namespace

std::string frame_body(std::string_view body) {
  return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
}

std::string frame(const nlohmann::json& message) { return frame_body(message.dump()); }

nlohmann::json request(const nlohmann::json& id, std::string_view method, const nlohmann::json& params) {
  nlohmann::json m = {{"jsonrpc", "2.0"}, {"id", id}, {"method", method}};
  if (!params.is_null()) m["params"] = params;
  return m;
}

nlohmann::json notification(std::string_view method, const nlohmann::json& params) {
  nlohmann::json m = {{"jsonrpc", "2.0"}, {"method", method}};
  if (!params.is_null()) m["params"] = params;
  return m;
}

nlohmann::json did_open(const std::string& uri, const std::string& text, int version) {
  return notification(
      "textDocument/didOpen",
      {{"textDocument", {{"uri", uri}, {"languageId", "rsx"}, {"version", version}, {"text", text}}}});
}

nlohmann::json did_change(const std::string& uri, const std::string& text, int version) {
  return notification("textDocument/didChange",
                      {{"textDocument", {{"uri", uri}, {"version", version}}},
                       {"contentChanges", nlohmann::json::array({{{"text", text}}})}});
}

nlohmann::json did_close(const std::string& uri) {
  return notification("textDocument/didClose", {{"textDocument", {{"uri", uri}}}});
}

Unframed unframe(std::string_view output) {
  Unframed u;
  std::string text(output);
  std::size_t offset = 0;
  while (auto m = take_message(text, offset)) u.messages.push_back(std::move(*m));
  u.rest = text.substr(offset);
  return u;
}

ServerProcess::ServerProcess(ServerOptions options) {
  const char* binary = std::getenv("KOVIX_BINARY");
  if (binary == nullptr || *binary == '\0') throw std::runtime_error("KOVIX_BINARY is not set");
  int in[2], out[2], err[2];
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
    throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
  }
  if (options.nonblocking_input) set_nonblocking(in[0]);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  if (!options.working_directory.empty()) {
    posix_spawn_file_actions_addchdir_np(&actions, options.working_directory.c_str());
  }
  // An extra entry replaces an inherited one of the same name: the child sees only the first.
  auto overridden = [&options](std::string_view entry) {
    std::string_view name = entry.substr(0, entry.find('='));
    for (const auto& e : options.environment) {
      if (std::string_view(e).substr(0, e.find('=')) == name) return true;
    }
    return false;
  };
  std::vector<std::string> env_storage;
  for (char** e = environ; *e != nullptr; ++e) {
    if (!overridden(*e)) env_storage.emplace_back(*e);
  }
  for (const auto& e : options.environment) env_storage.push_back(e);
  std::vector<char*> envp;
  for (auto& e : env_storage) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string path(binary);
  char* argv[] = {path.data(), nullptr};
  int rc = posix_spawn(&pid_, binary, &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  in_ = in[1];
  out_ = out[0];
  err_ = err[0];
  if (rc != 0) throw std::runtime_error(std::string("cannot start the server: ") + std::strerror(rc));
  set_nonblocking(in_);
  set_nonblocking(out_);
  set_nonblocking(err_);
}

ServerProcess::~ServerProcess() {
  expect_records_written_alike(input_, output_);
  if (in_ >= 0) ::close(in_);
  if (out_ >= 0) ::close(out_);
  if (err_ >= 0) ::close(err_);
  if (pid_ > 0 && !exit_code_) {
    ::kill(pid_, SIGKILL);
    int status;
    ::waitpid(pid_, &status, 0);
  }
}

bool ServerProcess::pump(int timeout_ms, bool want_write) {
  pollfd fds[3];
  int n = 0;
  int out_index = -1, err_index = -1;
  if (out_ >= 0) {
    out_index = n;
    fds[n++] = {out_, POLLIN, 0};
  }
  if (err_ >= 0) {
    err_index = n;
    fds[n++] = {err_, POLLIN, 0};
  }
  // The input only wakes the wait once it can take more bytes.
  if (want_write && in_ >= 0) fds[n++] = {in_, POLLOUT, 0};
  if (n == 0) return false;
  int ready = ::poll(fds, static_cast<nfds_t>(n), timeout_ms);
  if (ready <= 0) return true;
  if (out_index >= 0 && fds[out_index].revents != 0 && !drain(out_, output_)) {
    ::close(out_);
    out_ = -1;
  }
  if (err_index >= 0 && fds[err_index].revents != 0 && !drain(err_, errors_)) {
    ::close(err_);
    err_ = -1;
  }
  return out_ >= 0 || err_ >= 0;
}

void ServerProcess::send_raw(std::string_view bytes) {
  if (in_ < 0) throw std::logic_error("the input is closed");
  input_.append(bytes);
  auto deadline = Clock::now() + kTranscriptTimeout;
  while (!bytes.empty()) {
    ssize_t n = ::write(in_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      if (Clock::now() > deadline) throw std::runtime_error("the server stopped reading its input");
      pump(50, true);
      continue;
    }
    // The server has stopped reading (it ended): the rest of the input is lost, as for a client.
    return;
  }
}

void ServerProcess::close_input() {
  if (in_ >= 0) ::close(in_);
  in_ = -1;
}

void ServerProcess::close_output() {
  if (out_ >= 0) ::close(out_);
  out_ = -1;
}

std::optional<Received> ServerProcess::read_message(std::chrono::milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  for (;;) {
    if (auto m = take_message(output_, consumed_)) return m;
    if (out_ < 0 || Clock::now() >= deadline) return std::nullopt;
    pump(remaining_ms(deadline), false);
  }
}

void ServerProcess::read_to_end(std::chrono::milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  while ((out_ >= 0 || err_ >= 0) && Clock::now() < deadline) pump(remaining_ms(deadline), false);
}

int ServerProcess::wait_exit(std::chrono::milliseconds timeout) {
  if (exit_code_) return *exit_code_;
  close_input();
  auto deadline = Clock::now() + timeout;
  read_to_end(timeout);
  for (;;) {
    int status = 0;
    pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return *exit_code_;
    }
    if (Clock::now() >= deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

Transcript run_transcript(std::string_view input, ServerOptions options) {
  ServerProcess server(std::move(options));
  server.send_raw(input);
  Transcript t;
  t.exit_code = server.wait_exit();
  Unframed u = unframe(server.output());
  t.messages = std::move(u.messages);
  t.rest = std::move(u.rest);
  t.errors = server.errors();
  return t;
}

std::vector<std::string> bodies(const Transcript& transcript) {
  std::vector<std::string> out;
  for (const Received& message : transcript.messages) out.push_back(message.body);
  return out;
}

bool is_workspace_load_log(const nlohmann::json& message) {
  if (!message.is_object() || message.value("method", "") != "window/logMessage") return false;
  const std::string text = message["params"].value("message", "");
  for (const char* start : {"kovix-analyzer: loading workspace at ", "kovix-analyzer: workspace ready in ",
                            "kovix-analyzer: workspace load failed: ", "kovix-analyzer: workspace load: ",
                            "kovix-analyzer: rust engine: "}) {
    if (text.starts_with(start)) return true;
  }
  return false;
}

std::vector<std::string> bodies_besides_the_engine(const Transcript& transcript) {
  std::vector<std::string> out;
  std::map<std::string, std::string> last_published;  // by document URI
  for (const Received& message : transcript.messages) {
    if (is_workspace_load_log(message.value)) continue;
    if (message.value.is_object() && message.value.value("method", "") == "textDocument/publishDiagnostics") {
      const std::string uri = message.value["params"].value("uri", "");
      auto [previous, added] = last_published.try_emplace(uri, message.body);
      if (!added && previous->second == message.body) continue;
      previous->second = message.body;
    }
    out.push_back(message.body);
  }
  return out;
}

std::string end_marker() { return frame(request("end", "shutdown")) + frame(notification("exit")); }

}  // namespace kovix::testing
