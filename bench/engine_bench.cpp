// Engine answers through the real server binary, on one component of a generated project of 1,000
// source files (500 Rust modules and 500 components): definition, hover and completion inside
// [logic] (each request generates the component's module afresh), a hover sent right after a
// change, and a didChange until the diagnostics of the engine are published. Prints the median,
// the 90th percentile and the worst of each, in milliseconds.
//
//   engine_bench [ROUNDS]   (default 200 rounds of each)

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "lsp_server.hpp"
#include "measure.hpp"

namespace {

using kovix::bench::ms_since;

namespace fs = std::filesystem;
using kovix::bench::Clock;
using kovix::bench::json;
using kovix::bench::Server;

constexpr int kModules = 500;
constexpr int kComponents = 500;

void write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// The project: lib.rs re-exports every module; each module declares a struct with a method and a
// function; each component calls into one module from its [logic] and shows a value in its view.
fs::path make_project() {
  fs::path root = fs::temp_directory_path() / ("kovix-engine-bench-" + std::to_string(::getpid()));
  fs::remove_all(root);
  write(root / "Cargo.toml", "[package]\nname = \"bench_app\"\nversion = \"0.1.0\"\nedition = \"2021\"\n");
  write(root / "kovix.toml", "[kovix]\nassets = \"assets\"\n");
  std::string lib;
  for (int i = 0; i < kModules; ++i) lib += "pub mod m" + std::to_string(i) + ";\n";
  for (int i = 0; i < kModules; ++i) lib += "pub use m" + std::to_string(i) + "::*;\n";
  write(root / "src/lib.rs", lib);
  for (int i = 0; i < kModules; ++i) {
    const std::string n = std::to_string(i);
    write(root / ("src/m" + n + ".rs"), "/// Item " + n + ".\npub struct Item" + n +
                                            " {\n    pub value: i32,\n    pub label: String,\n}\n\n"
                                            "impl Item" +
                                            n +
                                            " {\n    /// Twice the value.\n    pub fn doubled(&self) -> i32 "
                                            "{\n        self.value * 2\n    }\n}\n\n"
                                            "/// Makes item " +
                                            n + ".\npub fn make_item" + n + "(value: i32) -> Item" + n +
                                            " {\n    Item" + n + " { value, label: String::new() }\n}\n");
  }
  for (int i = 0; i < kComponents; ++i) {
    const std::string n = std::to_string(i);
    write(root / ("src/ui/C" + n + ".rsx"), "[logic]\nlet item = make_item" + n + "(" + n +
                                                ");\nlet shown = item.doubled();\n\n"
                                                "[view]\ncol gap:4\n    text \"{shown}\"\n");
  }
  return root;
}

// Messages until one satisfies `done`, which is returned.
json read_until(Server& server, const std::function<bool(const json&)>& done) {
  for (;;) {
    json message = server.receive();
    if (done(message)) return message;
  }
}

json request(Server& server, const std::string& method, const json& params) {
  return json::parse(server.call(method, params));
}

// The 0-based line and column where `needle` starts, plus `plus` columns.
json position_of(const std::string& text, const std::string& needle, int plus) {
  const std::size_t at = text.find(needle);
  if (at == std::string::npos) throw std::runtime_error("no " + needle + " in the component");
  const std::size_t line_start = text.rfind('\n', at) + 1;
  const auto line = std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n');
  return {{"line", line}, {"character", static_cast<int>(at - line_start) + plus}};
}

void report(const char* name, std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  auto at = [&ms](double q) { return ms[std::min(ms.size() - 1, static_cast<std::size_t>(q * ms.size()))]; };
  std::printf("%-34s p50 %7.2f ms   p90 %7.2f ms   max %7.2f ms   (%zu rounds)\n", name, at(0.5), at(0.9),
              ms.back(), ms.size());
}

}  // namespace

int main(int argc, char** argv) {
  ::signal(SIGPIPE, SIG_IGN);
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
  const fs::path root = make_project();
  // A project as a user has it, written a while ago: the caches kept by file stamps trust a stamp
  // only once it is two seconds old.
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));
  const fs::path component = root / "src/ui/C7.rsx";
  const std::string uri = "file://" + component.string();
  const std::string text =
      "[logic]\nlet item = make_item7(7);\nlet shown = item.doubled();\nlet other = make_item42(1);\n"
      "let probe = item.\n\n[view]\ncol gap:4\n    text \"{shown}\"\n";
  {
    Server server;
    const auto start = Clock::now();
    server.send(
        {{"jsonrpc", "2.0"},
         {"method", "textDocument/didOpen"},
         {"params",
          {{"textDocument", {{"uri", uri}, {"languageId", "rsx"}, {"version", 1}, {"text", text}}}}}});
    json ready = read_until(server, [](const json& m) {
      if (m.value("method", "") != "window/logMessage") return false;
      const std::string message = m["params"].value("message", "");
      return message.find("workspace ready") != std::string::npos ||
             message.find("workspace load failed") != std::string::npos;
    });
    std::printf("%s (first open to ready: %.0f ms)\n", ready["params"]["message"].get<std::string>().c_str(),
                ms_since(start));

    auto at = [&](const std::string& needle, int plus) {
      return json{{"textDocument", {{"uri", uri}}}, {"position", position_of(text, needle, plus)}};
    };
    struct Question {
      const char* name;
      const char* method;
      json params;
    };
    const std::vector<Question> questions = {
        {"definition in [logic]", "textDocument/definition", at("make_item42", 3)},
        {"hover in [logic]", "textDocument/hover", at("make_item7", 3)},
        {"completion after . in [logic]", "textDocument/completion", at("item.\n", 5)},
    };
    for (const Question& q : questions) {
      json first = request(server, q.method, q.params);
      if (first["result"].is_null()) std::printf("warning: %s answered null\n", q.name);
      std::vector<double> times;
      for (int i = 0; i < rounds; ++i) {
        const auto t0 = Clock::now();
        request(server, q.method, q.params);
        times.push_back(ms_since(t0));
      }
      report(q.name, std::move(times));
    }

    // A hover sent right after a keystroke: the time from the hover to its answer, while the
    // change is still being taken in.
    {
      std::vector<double> times;
      for (int i = 0; i < rounds; ++i) {
        const std::string changed = "[logic]\nlet item = make_item7(" + std::to_string(i % 10) +
                                    ");\nlet shown = item.doubled();\nlet other = make_item42(1);\n"
                                    "let probe = item.\n\n[view]\ncol gap:4\n    text \"{shown}\"\n";
        server.send({{"jsonrpc", "2.0"},
                     {"method", "textDocument/didChange"},
                     {"params",
                      {{"textDocument", {{"uri", uri}, {"version", 1000 + i}}},
                       {"contentChanges", {{{"text", changed}}}}}}});
        const auto t0 = Clock::now();
        request(server, "textDocument/hover", at("make_item7", 3));
        times.push_back(ms_since(t0));
      }
      report("hover right after a change", std::move(times));
    }

    // Each change holds a syntax error, so that the engine's diagnostics show in the publication.
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
      const std::string changed = "[logic]\nlet item = make_item7(" + std::to_string(i) +
                                  ");\nlet shown = item.doubled();\nlet broken = ;\n\n[view]\ncol gap:4\n"
                                  "    text \"{shown}\"\n";
      const auto t0 = Clock::now();
      server.send({{"jsonrpc", "2.0"},
                   {"method", "textDocument/didChange"},
                   {"params",
                    {{"textDocument", {{"uri", uri}, {"version", i + 2}}},
                     {"contentChanges", {{{"text", changed}}}}}}});
      // The first publication carries the engine's findings of the text before; the engine's own
      // for this text follow it.
      int publications = 0;
      read_until(server, [&publications](const json& m) {
        if (m.value("method", "") != "textDocument/publishDiagnostics" || ++publications < 2) return false;
        for (const json& d : m["params"]["diagnostics"]) {
          if (d.value("source", "") == "kovix-analyzer") return true;
        }
        return false;
      });
      times.push_back(ms_since(t0));
    }
    report("didChange to engine diagnostics", std::move(times));
  }
  fs::remove_all(root);
  return 0;
}
