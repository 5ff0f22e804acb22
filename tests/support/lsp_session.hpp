#pragma once
// A conversation with the server binary as an editor holds it: open and change documents, send
// requests, and wait for the response to each one while keeping the notifications that arrive
// on the way. By default the server runs with PATH and HOME pointed at an empty directory, so
// that no `rustfmt` of the machine takes part.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "support/temp_tree.hpp"
#include "support/transcript.hpp"

namespace kovix::testing {

// Asks until `holds` does, at most `limit`; whether it came to hold.
inline bool eventually(const std::function<bool()>& holds,
                       std::chrono::milliseconds limit = std::chrono::seconds(8)) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!holds()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// Waits until the file exists, at most `limit`. The server's exit does not wait for work still
// running behind its answers (a bake, a generation), so a test that reads what that work writes
// waits for it before it ends the session.
inline bool wait_until_exists(const std::filesystem::path& path,
                              std::chrono::milliseconds limit = std::chrono::seconds(60)) {
  return eventually([&path] { return std::filesystem::exists(path); }, limit);
}

inline std::string file_uri(const std::filesystem::path& path) { return "file://" + path.string(); }

// A copy of a fixture project in a fresh directory, so that nothing the server writes lands in
// the source tree.
class ProjectCopy {
 public:
  explicit ProjectCopy(std::string_view name) {
    std::filesystem::copy(fixture(name), tree_.root(), std::filesystem::copy_options::recursive);
  }
  std::filesystem::path path(std::string_view relative) const { return tree_ / relative; }
  std::string uri(std::string_view relative) const { return file_uri(path(relative)); }
  std::string text(std::string_view relative) const {
    std::ifstream in(path(relative), std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
  }
  const TempTree& tree() const { return tree_; }

 private:
  TempTree tree_;
};

class LspSession {
 public:
  // Extra "NAME=value" entries are added to the environment; PATH or HOME among them replace
  // the empty directory.
  explicit LspSession(std::vector<std::string> environment = {}) : server_(options(environment)) {}

  void open(const std::string& uri, const std::string& text, int version = 1) {
    server_.send(did_open(uri, text, version));
  }
  void change(const std::string& uri, const std::string& text, int version = 2) {
    server_.send(did_change(uri, text, version));
  }
  void close(const std::string& uri) { server_.send(did_close(uri)); }
  void notify(std::string_view method, const nlohmann::json& params) {
    server_.send(notification(method, params));
  }

  // Sends a request without waiting; its id.
  int send(std::string_view method, const nlohmann::json& params) {
    const int id = ++next_id_;
    server_.send(request(id, method, params));
    return id;
  }
  // The response to request `id` as received, body bytes included; empty (and a test failure)
  // when none comes.
  Received wait_received(int id) {
    if (auto it = early_.find(id); it != early_.end()) {
      Received message = std::move(it->second);
      early_.erase(it);
      return message;
    }
    for (;;) {
      auto message = server_.read_message();
      if (!message) {
        ADD_FAILURE() << "no answer to request " << id << "; the server's standard error:\n"
                      << server_.errors();
        return {};
      }
      const nlohmann::json& value = message->value;
      if (!value.contains("method") && value.contains("id") && value["id"] == id) {
        order_.push_back(id);
        return std::move(*message);
      }
      keep(std::move(*message));
    }
  }
  // The whole response message to request `id`; null (and a test failure) when none comes.
  nlohmann::json wait(int id) { return wait_received(id).value; }
  nlohmann::json call(std::string_view method, const nlohmann::json& params) {
    return wait(send(method, params));
  }
  // The "result" of the response (null for an error response, which the test then sees).
  nlohmann::json result(std::string_view method, const nlohmann::json& params) {
    nlohmann::json response = call(method, params);
    EXPECT_FALSE(response.contains("error")) << response.dump();
    return response.is_object() && response.contains("result") ? response["result"] : nlohmann::json();
  }

  // The first notification, among those read so far and those still to come, for which `match`
  // holds; null (and a test failure) when none comes. Responses read meanwhile are kept.
  nlohmann::json wait_notification(const std::function<bool(const nlohmann::json&)>& match) {
    for (const nlohmann::json& seen : notifications_) {
      if (match(seen)) return seen;
    }
    return next_notification(match);
  }
  // The next notification still to come for which `match` holds.
  nlohmann::json next_notification(const std::function<bool(const nlohmann::json&)>& match) {
    for (;;) {
      auto message = server_.read_message();
      if (!message) {
        ADD_FAILURE() << "the awaited notification never came";
        return {};
      }
      if (keep(std::move(*message)) && match(notifications_.back())) return notifications_.back();
    }
  }
  // The text of the first log message that starts with `prefix`.
  std::string wait_log(std::string_view prefix) {
    nlohmann::json found = wait_notification([prefix](const nlohmann::json& n) {
      return n.value("method", "") == "window/logMessage" &&
             n["params"].value("message", "").starts_with(prefix);
    });
    return found.is_object() ? found["params"].value("message", "") : std::string();
  }
  // The texts of the log messages read so far.
  std::vector<std::string> logs() const {
    std::vector<std::string> out;
    for (const nlohmann::json& n : notifications_) {
      if (n.value("method", "") == "window/logMessage") out.push_back(n["params"].value("message", ""));
    }
    return out;
  }

  // What the server wrote to standard error so far (all of it once it has exited).
  const std::string& errors() const { return server_.errors(); }
  // Notifications read so far, in arrival order.
  const std::vector<nlohmann::json>& notifications() const { return notifications_; }
  // The methods of the requests the server sent so far, in arrival order; each was answered with a
  // null result, as an editor answers them.
  const std::vector<std::string>& server_requests() const { return server_requests_; }
  // Reads what the server sends for `limit`, keeping it as the waits above do.
  void read_for(std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
      const auto left = until - std::chrono::steady_clock::now();
      if (left <= std::chrono::milliseconds::zero()) return;
      auto message = server_.read_message(std::chrono::duration_cast<std::chrono::milliseconds>(left));
      if (!message) return;
      keep(std::move(*message));
    }
  }
  // The ids of the responses in the order they arrived.
  const std::vector<int>& response_order() const { return order_; }

  // Ends the server; when it did not exit cleanly, what it wrote to standard error is shown.
  int finish() {
    server_.send(notification("exit"));
    const int code = server_.wait_exit();
    if (code != 0)
      std::cerr << "server exited with " << code << "; its standard error:\n" << server_.errors() << "\n";
    return code;
  }

 private:
  ServerOptions options(std::vector<std::string>& extra) {
    ServerOptions o;
    o.environment = {"PATH=" + empty_.root().string(), "HOME=" + empty_.root().string()};
    for (std::string& e : extra) {
      const std::string name = e.substr(0, e.find('='));
      bool replaced = false;
      for (std::string& present : o.environment) {
        if (present.substr(0, present.find('=')) == name) {
          present = e;
          replaced = true;
        }
      }
      if (!replaced) o.environment.push_back(std::move(e));
    }
    return o;
  }

  // A request of the server's own (it has a method and an id): kept and answered.
  bool answered_server_request(const nlohmann::json& value) {
    if (!value.contains("method") || !value.contains("id")) return false;
    server_requests_.push_back(value.value("method", ""));
    server_.send({{"jsonrpc", "2.0"}, {"id", value["id"]}, {"result", nullptr}});
    return true;
  }

  // Files a message read while waiting for another: a request of the server's own is answered, a
  // response kept for its waiter, a notification kept in arrival order. True for a notification.
  bool keep(Received message) {
    const nlohmann::json& value = message.value;
    if (answered_server_request(value)) return false;
    if (value.contains("id")) {
      const int other = value["id"].get<int>();
      order_.push_back(other);
      early_[other] = std::move(message);
      return false;
    }
    notifications_.push_back(value);
    return true;
  }

  TempTree empty_;  // declared before the server: it must exist when the server starts
  ServerProcess server_;
  int next_id_ = 0;
  std::vector<nlohmann::json> notifications_;
  std::vector<std::string> server_requests_;
  std::map<int, Received> early_;
  std::vector<int> order_;
};

// A `cargo` that takes a few seconds and then fails, for a session whose workspace load must still
// be running when its requests arrive: pass environment() to the session (the load falls back to
// the project alone as one crate once it fails).
class StalledCargo {
 public:
  explicit StalledCargo(int seconds = 3) {
    const std::filesystem::path script =
        dir_.write("cargo", "#!/bin/sh\nPATH=/usr/bin:/bin exec sleep " + std::to_string(seconds) + "\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  }
  std::vector<std::string> environment() const { return {"PATH=" + dir_.root().string()}; }

 private:
  TempTree dir_;
};

// Waits until every document change sent so far has been generated and mirrored into its build
// directory. Generations run one at a time in the order of the changes, so once the generator
// error of a fence component (in a Cargo project of its own) is published, every earlier change
// has been written.
class GenerationFence {
 public:
  GenerationFence() { tree_.write("Cargo.toml", "[package]\nname = \"fence\"\n"); }
  void wait(LspSession& session) {
    const std::string uri = file_uri(tree_ / ("src/fence_" + std::to_string(++count_) + ".rsx"));
    session.open(uri, "[view]\ncol fence:1\n");
    session.next_notification([&uri](const nlohmann::json& n) {
      if (n.value("method", "") != "textDocument/publishDiagnostics") return false;
      return n["params"].value("uri", "") == uri && !n["params"]["diagnostics"].empty();
    });
    session.close(uri);
  }

 private:
  TempTree tree_;
  int count_ = 0;
};

// Request parameters.
inline nlohmann::json document(const std::string& uri) { return {{"textDocument", {{"uri", uri}}}}; }
inline nlohmann::json at(const std::string& uri, unsigned line, unsigned character) {
  return {{"textDocument", {{"uri", uri}}}, {"position", {{"line", line}, {"character", character}}}};
}
// The items of a completion answer: the answer itself, or the items of a list the server marked
// incomplete (an engine answer given before the library it reached was read in).
inline nlohmann::json completion_items(const nlohmann::json& answer) {
  return answer.is_object() && answer.contains("items") ? answer["items"] : answer;
}
inline nlohmann::json range_json(unsigned l1, unsigned c1, unsigned l2, unsigned c2) {
  return {{"start", {{"line", l1}, {"character", c1}}}, {"end", {{"line", l2}, {"character", c2}}}};
}
// A location on one line.
inline nlohmann::json location(const std::string& uri, unsigned line, unsigned start, unsigned end) {
  return {{"uri", uri}, {"range", range_json(line, start, line, end)}};
}
// How many of the session's log lines start with `prefix`.
inline std::size_t count_logs(const LspSession& session, std::string_view prefix) {
  const std::vector<std::string> logs = session.logs();
  return static_cast<std::size_t>(std::count_if(
      logs.begin(), logs.end(), [prefix](const std::string& l) { return l.starts_with(prefix); }));
}

// The environment a session needs to run this process's `cargo` (its rustup shim reads HOME); none
// when PATH holds no cargo.
inline std::optional<std::vector<std::string>> cargo_environment() {
  const char* path = std::getenv("PATH");
  std::string_view rest = path ? path : "";
  while (!rest.empty()) {
    const std::size_t colon = rest.find(':');
    const std::filesystem::path dir(std::string(rest.substr(0, colon)));
    if (!dir.empty() && ::access((dir / "cargo").c_str(), X_OK) == 0) {
      const char* home = std::getenv("HOME");
      return std::vector<std::string>{"PATH=" + dir.string(), "HOME=" + std::string(home ? home : "")};
    }
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return std::nullopt;
}

}  // namespace kovix::testing
