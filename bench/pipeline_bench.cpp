// The change pipeline through the server binary over pipes, as an editor drives it: the time from
// sending a didChange of a 2,000-line component to reading its publishDiagnostics (p50 and p99
// over 1,000 changes), and the server's resident memory after opening 100 such components.
// The component lives in a project with kovix.toml, a theme struct and a locale catalogue, so
// every change also reads the project settings. Build the binary without sanitizers for figures.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr int kTargetLines = 2000;

// [logic] with signals, [style] with constants and classes, and a [view] of repeated blocks that
// use them; `marker` goes into one text literal so that every change has a new text.
std::string component_text(int marker) {
  std::string text = "[logic]\n";
  for (int i = 0; i < 200; ++i)
    text += "let value_" + std::to_string(i) + " = signal(" + std::to_string(i) + ");\n";
  text += "[style]\n";
  for (int i = 0; i < 100; ++i) text += "color_" + std::to_string(i) + ": #12ab3f\n";
  for (int i = 0; i < 50; ++i) text += "@class_" + std::to_string(i) + "\n    pad: 4\n    color: color_1\n";
  text += "[view]\ncol @class_0 gap:4\n    text \"change " + std::to_string(marker) + "\"\n";
  const std::string block =
      "    row @class_1 pad:8\n"
      "        text \"Value: {$value_0}\" color:#abc\n"
      "        text t\"home.title\"\n"
      "    if $value_0 > 10\n"
      "        text \"big\" color:color_3\n"
      "    for item in items key item.id\n"
      "        box fill:theme.primary stroke:color_9\n";
  int lines = static_cast<int>(std::count(text.begin(), text.end(), '\n'));
  while (lines < kTargetLines) {
    text += block;
    lines += 7;
  }
  return text;
}

// A project directory that is removed when the object goes away.
struct TempProject {
  fs::path root;
  TempProject() {
    root = fs::temp_directory_path() / ("kovix-pipeline-bench-" + std::to_string(::getpid()));
    fs::create_directories(root / "src");
    fs::create_directories(root / "locales");
    std::ofstream(root / "Cargo.toml") << "[package]\nname = \"bench\"\nversion = \"0.1.0\"\n";
    std::ofstream(root / "kovix.toml") << "[kovix]\ntheme = \"Theme\"\n";
    std::ofstream(root / "src/theme.rs") << "pub struct Theme {\n    pub primary: Color,\n}\n";
    std::ofstream(root / "locales/en.toml") << "[home]\ntitle = \"Home\"\n";
  }
  ~TempProject() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  std::string uri(const std::string& name) const { return "file://" + (root / "src" / name).string(); }
};

// The server as a child process with pipes on its standard input and output.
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
      ::execl(KOVIX_BINARY, KOVIX_BINARY, static_cast<char*>(nullptr));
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
  json receive() {
    for (;;) {
      if (auto message = take()) return *message;
      pollfd fd{out_, POLLIN, 0};
      if (::poll(&fd, 1, 30'000) <= 0) throw std::runtime_error("the server did not answer");
      char chunk[65536];
      ssize_t n = ::read(out_, chunk, sizeof chunk);
      if (n <= 0) throw std::runtime_error("the server ended");
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }

  json receive_publish() {
    for (;;) {
      json message = receive();
      if (message.value("method", "") == "textDocument/publishDiagnostics") return message;
    }
  }

  // VmRSS of the child, in MiB.
  double resident_mib() const {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    }
    return -1;
  }

 private:
  std::optional<json> take() {
    std::size_t end = buffer_.find("\r\n\r\n");
    if (end == std::string::npos) return std::nullopt;
    std::size_t at = buffer_.find("Content-Length: ");
    if (at == std::string::npos || at > end) throw std::runtime_error("bad header");
    std::size_t length = std::stoul(buffer_.substr(at + 16, end - at - 16));
    if (buffer_.size() < end + 4 + length) return std::nullopt;
    json message = json::parse(buffer_.substr(end + 4, length));
    buffer_.erase(0, end + 4 + length);
    return message;
  }

  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  std::string buffer_;
};

json did_open(const std::string& uri, const std::string& text) {
  return {
      {"jsonrpc", "2.0"},
      {"method", "textDocument/didOpen"},
      {"params", {{"textDocument", {{"uri", uri}, {"languageId", "rsx"}, {"version", 1}, {"text", text}}}}}};
}

json did_change(const std::string& uri, int version, const std::string& text) {
  return {{"jsonrpc", "2.0"},
          {"method", "textDocument/didChange"},
          {"params",
           {{"textDocument", {{"uri", uri}, {"version", version}}},
            {"contentChanges", json::array({{{"text", text}}})}}}};
}

double percentile(std::vector<double> samples, double p) {
  std::sort(samples.begin(), samples.end());
  std::size_t index = static_cast<std::size_t>(p * static_cast<double>(samples.size() - 1) + 0.5);
  return samples[std::min(index, samples.size() - 1)];
}

void BM_DidChangeToPublishDiagnostics(benchmark::State& state) {
  TempProject project;
  Server server;
  const std::string uri = project.uri("app.rsx");
  server.send(did_open(uri, component_text(0)));
  server.receive_publish();
  // The texts are made before timing so that only the server's work is measured.
  std::vector<std::string> texts;
  for (int i = 1; i <= 2; ++i) texts.push_back(component_text(i));
  std::vector<double> samples;
  int version = 1;
  for (auto _ : state) {
    ++version;
    json message = did_change(uri, version, texts[static_cast<std::size_t>(version % 2)]);
    auto start = Clock::now();
    server.send(message);
    json published = server.receive_publish();
    samples.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    benchmark::DoNotOptimize(published);
  }
  state.counters["p50_ms"] = percentile(samples, 0.50);
  state.counters["p99_ms"] = percentile(samples, 0.99);
  state.counters["lines"] = kTargetLines;
}
BENCHMARK(BM_DidChangeToPublishDiagnostics)->Iterations(1000)->Unit(benchmark::kMillisecond);

void BM_ResidentMemoryAfterOpening100Components(benchmark::State& state) {
  TempProject project;
  for (auto _ : state) {
    Server server;
    for (int i = 0; i < 100; ++i) {
      server.send(did_open(project.uri("component_" + std::to_string(i) + ".rsx"), component_text(i)));
      server.receive_publish();
    }
    state.counters["rss_mib"] = server.resident_mib();
  }
}
BENCHMARK(BM_ResidentMemoryAfterOpening100Components)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
