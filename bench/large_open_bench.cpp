// How long an 18 MB didOpen holds up the requests about another document, through the binary over
// pipes: a 200-line component is open, an 18 MB component is opened, and a hover on the small one
// is sent right after; its time from request to answer, beside the same hover with nothing else
// going on (goal: under 100 ms at the worst). The large one is closed again between rounds, and
// its publication awaited first. Build the binary without sanitizers for figures and pin it:
// taskset -c 0,1 large_open_bench.
//
//   large_open_bench [MB] [ROUNDS]   (default 18 MB, 10 rounds)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "lsp_server.hpp"
#include "registry_copies.hpp"

namespace {

namespace fs = std::filesystem;
using namespace kovix::bench;

// A component of [logic], [style] and a view of repeated blocks, of at least `bytes` bytes.
std::string component_text(std::size_t bytes) {
  std::string text = "[logic]\nlet count = signal(0);\n[style]\naccent: #12ab3f\n@card\n    pad: 4\n";
  text += "[view]\ncol @card gap:4\n";
  const std::string block =
      "    row @card pad:8\n"
      "        text \"Count: {$count}\" color:#abc\n"
      "    if $count > 10\n"
      "        text \"big\" color:accent\n";
  while (text.size() < bytes) text += block;
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  const double megabytes = argc > 1 ? std::max(1.0, std::atof(argv[1])) : 18.0;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10;
  const fs::path root = scratch_dir("kovix-large-open-bench");
  fs::create_directories(root / "ui");
  std::ofstream(root / "kovix.toml") << "[kovix]\n";
  const std::string small_uri = "file://" + (root / "ui/small.rsx").string();
  const std::string small = component_text(6000);
  const std::string large = component_text(static_cast<std::size_t>(megabytes * 1e6));
  const json hover = at_text(small_uri, small, "row @card", 1);

  Server server;
  server.send(did_open(small_uri, small));
  server.receive_publish();
  std::vector<double> alone, after_open;
  for (int i = 0; i < 20; ++i) server.call("textDocument/hover", hover);
  for (int i = 0; i < 50; ++i) {
    const auto start = Clock::now();
    server.call("textDocument/hover", hover);
    alone.push_back(elapsed_ms(start));
  }
  for (int round = 0; round < rounds; ++round) {
    const std::string large_uri = "file://" + (root / "ui/large.rsx").string();
    server.send(did_open(large_uri, large));
    const auto start = Clock::now();
    server.call("textDocument/hover", hover);
    after_open.push_back(elapsed_ms(start));
    // Its publication, then it is closed: every round opens it afresh.
    const std::string quoted = "\"" + large_uri + "\"";
    for (;;) {
      const std::optional<std::string> body = server.receive_publish_within(60'000);
      if (!body || body->find(quoted) != std::string::npos) break;
    }
    server.send({{"jsonrpc", "2.0"},
                 {"method", "textDocument/didClose"},
                 {"params", {{"textDocument", {{"uri", large_uri}}}}}});
    server.call("shutdown", nullptr);
  }
  std::printf("a hover on a 200-line component, ms from request to answer (%zu samples alone, %d rounds)\n",
              alone.size(), rounds);
  std::printf("  %-52s p50 %8.2f   max %8.2f\n", "alone", percentile(alone, 0.5), percentile(alone, 1.0));
  std::printf("  %-52s p50 %8.2f   max %8.2f   (goal: max < 100)\n",
              ("right after a didOpen of " + std::to_string(large.size() / 1'000'000) + " MB").c_str(),
              percentile(after_open, 0.5), percentile(after_open, 1.0));
  std::error_code ec;
  fs::remove_all(root, ec);
  return 0;
}
