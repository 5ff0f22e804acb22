// The markup answers on a 2,000-line component, through the server binary over pipes: each request
// sent alone and its response awaited to its last byte, p50 and p90 over many repeats of the same
// request on the same version (goal for semanticTokens/full: p50 < 0.5 ms), with the size of the
// answer. The
// component lives in a small project with kovix.toml, a theme struct and a locale catalogue. Build
// the binary without sanitizers for figures.
//
//   markup_answers_bench [samples]   (default 300 per request)

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "lsp_server.hpp"
#include "support/file_stamp.hpp"

namespace {

namespace fs = std::filesystem;
using namespace kovix::bench;

constexpr int kLines = 2000;

struct Project {
  fs::path root;
  Project() {
    root = fs::temp_directory_path() / ("kovix-markup-bench-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "src/ui");
    fs::create_directories(root / "locales");
    fs::create_directories(root / "assets");
    std::ofstream(root / "Cargo.toml") << "[package]\nname = \"bench\"\nversion = \"0.1.0\"\n";
    std::ofstream(root / "kovix.toml") << "[kovix]\ntheme = \"Theme\"\n";
    std::ofstream(root / "src/theme.rs")
        << "pub struct Theme {\n    pub primary: Color,\n    pub surface: Color,\n}\n";
    std::ofstream(root / "locales/en.toml") << "[home]\ntitle = \"Home\"\n";
    std::ofstream(root / "assets/logo.png") << "png";
  }
  ~Project() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  std::string uri(const std::string& relative) const { return "file://" + (root / relative).string(); }
};

// [logic], [style] with constants and classes, a [view] of repeated blocks with colours, images,
// control flow and translated texts, and previews.
std::string component_text() {
  std::string text = "[logic]\n";
  for (int i = 0; i < 200; ++i)
    text += "let value_" + std::to_string(i) + " = signal(" + std::to_string(i) + ");\n";
  text += "[style]\n";
  for (int i = 0; i < 100; ++i) text += "color_" + std::to_string(i) + ": #12ab3f\n";
  for (int i = 0; i < 50; ++i) text += "@class_" + std::to_string(i) + "\n    pad: 4\n    color: color_1\n";
  text += "[view]\ncol @class_0 gap:4\n";
  const std::string block =
      "    row @class_1 pad:8\n"
      "        text \"Value: {$value_0}\" color:#abc\n"
      "        img src:\"logo.png\"\n"
      "        text t\"home.title\" color:theme.primary\n"
      "    if $value_0 > 10\n"
      "        text \"big\" color:color_3\n"
      "    for item in items key item.id\n"
      "        box fill:theme.surface stroke:#ff8000\n";
  const std::string preview = "[preview \"Default\"]\ncol\n    text \"preview\"\n";
  auto lines = [&text] { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); };
  while (lines() + 8 + 3 * 5 <= kLines) text += block;
  for (int i = 0; i < 5; ++i) text += preview;
  while (lines() < kLines) text += "// end\n";
  return text;
}

struct Row {
  const char* method;
  json params;
  double p50 = 0, p90 = 0;
  std::size_t bytes = 0;
};

}  // namespace

int main(int argc, char** argv) {
  const int samples = argc > 1 ? std::max(10, std::atoi(argv[1])) : 300;
  Project project;
  Server server;
  const std::string uri = project.uri("src/ui/card.rsx");
  const std::string text = component_text();
  server.send(did_open(uri, text));
  server.receive_publish();
  std::this_thread::sleep_for(std::chrono::nanoseconds(kovix::kUnsettledWindowNs) +
                              std::chrono::milliseconds(200));

  json selection = text_document(uri);
  selection["positions"] = json::array({at_text(uri, text, "logo.png", 2)["position"]});
  std::vector<Row> rows = {
      {"textDocument/semanticTokens/full", text_document(uri)},
      {"textDocument/foldingRange", text_document(uri)},
      {"textDocument/selectionRange", selection},
      {"textDocument/documentSymbol", text_document(uri)},
      {"textDocument/documentColor", text_document(uri)},
      {"textDocument/codeLens", text_document(uri)},
      {"textDocument/documentLink", text_document(uri)},
      {"textDocument/completion", at_text(uri, text, "color:theme.primary", 6)},
      {"textDocument/hover", at_text(uri, text, "row @class_1", 1)},
      {"textDocument/documentHighlight", at_text(uri, text, "row @class_1", 6)},
  };
  for (Row& row : rows) {
    for (int i = 0; i < 10; ++i) server.call(row.method, row.params);  // warm up
    std::vector<double> times;
    for (int i = 0; i < samples; ++i) {
      auto start = Clock::now();
      const std::string answer = server.call(row.method, row.params);
      times.push_back(elapsed_ms(start));
      if (i == 0) {
        row.bytes = answer.size();
        if (json::parse(answer)["result"].is_null())
          std::fprintf(stderr, "warning: %s answered null\n", row.method);
      }
    }
    row.p50 = percentile(times, 0.5);
    row.p90 = percentile(times, 0.9);
  }
  std::printf("%d-line component, %d samples each, ms over the binary (goal: p50 < 1)\n", kLines, samples);
  std::printf("%-36s %10s %10s %12s\n", "request", "p50", "p90", "response bytes");
  for (const Row& row : rows)
    std::printf("%-36s %10.3f %10.3f %12zu\n", row.method, row.p50, row.p90, row.bytes);
  return 0;
}
