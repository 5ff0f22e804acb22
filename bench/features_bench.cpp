// Markup features on a 2,000-line component: each should answer well under a millisecond.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "features/folding.hpp"
#include "features/format_edits.hpp"
#include "features/selection_range.hpp"
#include "features/semantic_tokens.hpp"
#include "protocol/records.hpp"

namespace {

// About 100 lines of logic, 200 of style and 1,700 of nested view, with classes, signals and
// colours on most view lines.
std::string large_component() {
  std::string text = "[logic]\n";
  for (int k = 0; k < 100; ++k)
    text += "let count_" + std::to_string(k) + " = signal(" + std::to_string(k) + ");\n";
  text += "[style]\n";
  for (int k = 0; k < 50; ++k) {
    text += "color_" + std::to_string(k) + ": #ff88" + (k % 2 ? "00" : "aa") + "\n";
    text += "@card_" + std::to_string(k) + "\n    pad: 4\n    fill: #202020\n";
  }
  text += "[view]\ncol @root gap:8\n";
  int line = 0;
  while (line < 1700) {
    text += "    row @row fill:#fff\n";
    text += "        if $count_" + std::to_string(line % 100) + "\n";
    text += "            text \"é label\" color:white @label\n";
    text += "            Card title:$count_1 @card_" + std::to_string(line % 50) + "\n";
    text += "        else\n";
    text += "            box stroke:#000 width:2\n";
    text += "\n";
    line += 7;
  }
  return text;
}

const std::string& component_text() {
  static const std::string text = large_component();
  return text;
}

void BM_SemanticTokens(benchmark::State& state) {
  const std::string& text = component_text();
  for (auto _ : state) benchmark::DoNotOptimize(kovix::features::semantic_tokens(text));
}
BENCHMARK(BM_SemanticTokens)->Unit(benchmark::kMicrosecond);

void BM_FoldingRanges(benchmark::State& state) {
  const std::string& text = component_text();
  for (auto _ : state) benchmark::DoNotOptimize(kovix::features::folding_ranges(text));
}
BENCHMARK(BM_FoldingRanges)->Unit(benchmark::kMicrosecond);

void BM_SelectionRanges(benchmark::State& state) {
  const std::string& text = component_text();
  // Cursors near the top, in the middle and at the bottom of the view, deep in its nesting.
  const std::vector<kovix::lsp::Position> positions = {{400, 14}, {1200, 14}, {1990, 14}};
  for (auto _ : state) benchmark::DoNotOptimize(kovix::features::selection_ranges(text, positions));
}
BENCHMARK(BM_SelectionRanges)->Unit(benchmark::kMicrosecond);

void BM_LineDiffEdits(benchmark::State& state) {
  const std::string& text = component_text();
  std::string formatted = text;
  // A few scattered reindented lines, as the formatter leaves them.
  for (std::size_t at = 1000; at < formatted.size(); at += 9000) {
    const std::size_t nl = formatted.find('\n', at);
    if (nl == std::string::npos) break;
    formatted.insert(nl + 1, "  ");
  }
  const kovix::lsp::Range all{{0, 0}, {2100, 0}};
  for (auto _ : state) benchmark::DoNotOptimize(kovix::features::line_diff_edits(text, formatted, all));
}
BENCHMARK(BM_LineDiffEdits)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
