// Round trips through the real server binary over pipes: 10,000 requests per iteration, either all
// sent ahead (throughput) or one at a time, each waiting for its answer (latency).

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>

extern char** environ;

namespace {

constexpr int kRequests = 10'000;

const char* binary_path() {
  const char* env = std::getenv("KOVIX_BINARY");
  return env != nullptr && *env != '\0' ? env : KOVIX_BINARY;
}

std::string framed_request(int id) {
  std::string body = R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":"shutdown"})";
  return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

class Server {
 public:
  Server() {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::string path = binary_path();
    char* argv[] = {path.data(), nullptr};
    if (posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv, environ) != 0) {
      throw std::runtime_error("cannot start " + path);
    }
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    in_ = in[1];
    out_ = out[0];
  }
  ~Server() {
    write_all("Content-Length: 17\r\n\r\n{\"method\":\"exit\"}");
    ::close(in_);
    char buf[4096];
    while (::read(out_, buf, sizeof buf) > 0) {
    }
    ::close(out_);
    int status;
    ::waitpid(pid_, &status, 0);
  }

  void write_all(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = ::write(in_, bytes.data() + done, bytes.size() - done);
      if (n <= 0) throw std::runtime_error("write to the server failed");
      done += static_cast<std::size_t>(n);
    }
  }

  // Reads until `count` whole framed responses have arrived.
  void read_responses(int count) {
    int seen = 0;
    for (;;) {
      while (seen < count) {
        std::size_t end = pending_.find("\r\n\r\n", offset_);
        if (end == std::string::npos) break;
        std::size_t length = std::stoul(pending_.substr(offset_ + 16, end - offset_ - 16));
        if (pending_.size() < end + 4 + length) break;
        offset_ = end + 4 + length;
        ++seen;
      }
      pending_.erase(0, offset_);
      offset_ = 0;
      if (seen == count) return;
      char buf[65536];
      ssize_t n = ::read(out_, buf, sizeof buf);
      if (n <= 0) throw std::runtime_error("the server ended early");
      pending_.append(buf, static_cast<std::size_t>(n));
    }
  }

 private:
  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  std::string pending_;
  std::size_t offset_ = 0;
};

void BM_PipelinedRoundTrips(benchmark::State& state) {
  ::signal(SIGPIPE, SIG_IGN);
  Server server;
  std::string batch;
  for (int i = 0; i < kRequests; ++i) batch += framed_request(i);
  for (auto _ : state) {
    std::thread writer([&] { server.write_all(batch); });
    server.read_responses(kRequests);
    writer.join();
  }
  state.SetItemsProcessed(state.iterations() * kRequests);
  state.counters["round_trips_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kRequests, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PipelinedRoundTrips)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SequentialRoundTrips(benchmark::State& state) {
  ::signal(SIGPIPE, SIG_IGN);
  Server server;
  std::string request = framed_request(1);
  for (auto _ : state) {
    for (int i = 0; i < kRequests; ++i) {
      server.write_all(request);
      server.read_responses(1);
    }
  }
  state.SetItemsProcessed(state.iterations() * kRequests);
  state.counters["round_trips_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kRequests, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SequentialRoundTrips)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
