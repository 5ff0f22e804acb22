// Document colours and document links of a component with 40,000 colour lines: the feature on the
// parsed component, alone and with the JSON of the answer as the handler builds it. The feature
// must stay under 50 ms, which only a conversion of offsets that does not walk from the start of
// the text for every colour can reach.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "component/parser.hpp"
#include "features/colors.hpp"
#include "features/symbols.hpp"
#include "protocol/records.hpp"

namespace {

namespace fs = std::filesystem;

constexpr int kLines = 40'000;

// One colour per [style] line: about 630 KB.
std::string style_colours() {
  std::string text = "[style]\n";
  for (int i = 0; i < kLines; ++i) {
    char line[32];
    std::snprintf(line, sizeof line, "c%05d: #%06x\n", i, (i * 2654435761u) & 0xffffff);
    text += line;
  }
  return text + "[view]\ncol\n";
}

// One colour per [view] line, nested in rows.
std::string view_colours() {
  std::string text = "[view]\ncol\n";
  for (int i = 0; i < kLines; ++i) text += (i % 2 ? "        box fill:#ff8000\n" : "    row color:white\n");
  return text;
}

kovix::component::ComponentFile parsed(const std::string& text) {
  auto result = kovix::component::parse_component(text);
  if (!result.ok()) std::abort();
  return std::move(result).value();
}

// With `as_json`, the answer is also written as the JSON text the handler sends.
void run_colours(benchmark::State& state, const std::string& text, bool as_json) {
  const kovix::component::ComponentFile component = parsed(text);
  std::size_t count = 0;
  for (auto _ : state) {
    const std::vector<kovix::lsp::ColorInformation> colors =
        kovix::features::document_colors(component, text);
    count = colors.size();
    if (as_json) benchmark::DoNotOptimize(kovix::lsp::record_text(colors));
    benchmark::DoNotOptimize(colors.data());
  }
  if (count != kLines) state.SkipWithError("not every colour line gave a colour");
  state.counters["colours"] = static_cast<double>(count);
}

void BM_DocumentColorsOfStyleLines(benchmark::State& state) { run_colours(state, style_colours(), false); }
void BM_DocumentColorsOfViewLines(benchmark::State& state) { run_colours(state, view_colours(), false); }
void BM_DocumentColorsOfStyleLinesAsJson(benchmark::State& state) {
  run_colours(state, style_colours(), true);
}
void BM_DocumentColorsOfViewLinesAsJson(benchmark::State& state) { run_colours(state, view_colours(), true); }
BENCHMARK(BM_DocumentColorsOfStyleLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DocumentColorsOfViewLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DocumentColorsOfStyleLinesAsJson)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DocumentColorsOfViewLinesAsJson)->Unit(benchmark::kMillisecond);

// 40,000 image lines whose sources all name one existing file: every line gives a link.
void BM_DocumentLinks(benchmark::State& state) {
  const fs::path base = fs::temp_directory_path() / ("kovix-links-bench-" + std::to_string(::getpid()));
  fs::create_directories(base);
  std::ofstream(base / "logo.png") << "png";
  std::string text = "[view]\ncol\n";
  for (int i = 0; i < kLines; ++i) text += "    img src:\"logo.png\" width:16\n";
  const kovix::component::ComponentFile component = parsed(text);
  std::size_t count = 0;
  for (auto _ : state) {
    std::vector<kovix::lsp::DocumentLink> links;
    kovix::features::document_links(component.view, text, base, links);
    count = links.size();
    benchmark::DoNotOptimize(kovix::lsp::record_text(links));
  }
  fs::remove_all(base);
  if (count != kLines) state.SkipWithError("not every image line gave a link");
  state.counters["links"] = static_cast<double>(count);
}
BENCHMARK(BM_DocumentLinks)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
