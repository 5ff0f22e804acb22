// Formatting a generated 2,000-line component without rustfmt (the markup reprinted, `[logic]`
// kept as written), and, for comparison, with the machine's rustfmt when there is one; and range
// formatting of one line of a 10,000-line component whose formatting changes two lines far
// apart (goal: median under 20 ms).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

#include "benchmark_main.hpp"
#include "component/formatter.hpp"
#include "features/format_edits.hpp"
#include "protocol/records.hpp"

namespace {

constexpr int kTargetLines = 2000;

int line_count(const std::string& text) {
  return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// Written the way people write before formatting: two-space indentation, blank lines, inline
// classes, attributes in mixed notations and text literals after the attributes.
std::string generated_component() {
  std::string text = "[logic]\n";
  for (int i = 0; i < 100; ++i) {
    const std::string n = std::to_string(i);
    text += "let count" + n + " = signal(" + n + ");\n";
    text += "let label" + n + " = memo(move || format!(\"{}\", count" + n + ".get()));\n";
  }
  text += "\n[style]\n";
  for (int i = 0; i < 100; ++i) {
    const std::string n = std::to_string(i);
    text += "gap" + n + ": 16.50\n";
    text += "brand" + n + ": #1E90FF\n";
    text += "@card" + n + ": pad:8 radius:4 color:#fff\n";
  }
  text += "\n[view]\ncol gap:4\n";
  const std::string block =
      "  // a section\n"
      "  row @card1 pad(4 8) wide align:center\n"
      "    text size:14 \"Count: {$count1}\" color:#abc\n"
      "\n"
      "    button on_press:submit label:r\"a\\b\" width(100)\n"
      "    button on_press(|_| count1.set(0)) label:t\"home.reset\"\n"
      "  if $count1 > 10\n"
      "    text \"big\"\n"
      "  else\n"
      "    if $count1 > 5\n"
      "      text \"medium\"\n"
      "    else\n"
      "      text \"small\"\n"
      "  for (i, item) in items.iter().enumerate() key item.id gap:4\n"
      "    match item.kind as k\n"
      "      Kind::A =>\n"
      "        img src:\"icons/a.png\" alt:t\"img.alt\"\n"
      "      _ =>\n"
      "        box transition: opacity 200ms ease\n"
      "  let total = a + b\n"
      "  scroll\n"
      "    |viewport|\n"
      "    col path:std::f32::MAX\n";
  while (line_count(text) < kTargetLines - 6) text += block;
  text += "\n[preview \"Card\" surface:360x240]\n  col\n    text \"preview\"\n";
  return text;
}

void BM_FormatWithoutRustfmt(benchmark::State& state) {
  const std::string text = generated_component();
  kovix::component::FormatOptions options;
  options.environment = kovix::component::ToolEnvironment{};  // no PATH, no HOME
  for (auto _ : state) {
    auto formatted = kovix::component::format_component(text, options);
    if (!formatted || *formatted == text) state.SkipWithError("did not format");
    benchmark::DoNotOptimize(formatted);
  }
  state.counters["lines"] = line_count(text);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_FormatWithoutRustfmt)->Unit(benchmark::kMillisecond);

void BM_FormatWithRustfmt(benchmark::State& state) {
  if (!kovix::component::find_rustfmt(kovix::component::ToolEnvironment::from_process())) {
    state.SkipWithError("no rustfmt on this machine");
    return;
  }
  const std::string text = generated_component();
  for (auto _ : state) {
    auto formatted = kovix::component::format_component(text);
    benchmark::DoNotOptimize(formatted);
  }
  state.counters["lines"] = line_count(text);
}
BENCHMARK(BM_FormatWithRustfmt)->Unit(benchmark::kMillisecond)->Iterations(5);

// A canonical view of 10,000 lines but for two written in another notation.
std::string long_view_with_two_changes() {
  std::string text = "[view]\ncol\n";
  for (int k = 0; k < 9998; ++k) {
    text +=
        "    text \"line " + std::to_string(k) + "\" size" + (k == 10 || k == 9980 ? "(14)" : ":14") + "\n";
  }
  return text;
}

// What the range-formatting request computes: the whole document formatted, then the edits of
// the requested line.
void BM_RangeFormatOneLineOfALargeDocument(benchmark::State& state) {
  const std::string text = long_view_with_two_changes();
  kovix::component::FormatOptions options;
  options.environment = kovix::component::ToolEnvironment{};
  const kovix::lsp::Range line_12{{12, 0}, {12, 5}};
  for (auto _ : state) {
    auto formatted = kovix::component::format_component(text, options);
    if (!formatted) state.SkipWithError("did not format");
    auto edits = kovix::features::line_diff_edits(text, *formatted, line_12);
    if (edits.size() != 1 || edits[0].range.start.line != 12) state.SkipWithError("not one local edit");
    benchmark::DoNotOptimize(edits);
  }
  state.counters["lines"] = line_count(text);
}
BENCHMARK(BM_RangeFormatOneLineOfALargeDocument)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(15)
    ->ReportAggregatesOnly(true);

// The line diff alone, on the same texts.
void BM_LineDiffOfALargeDocument(benchmark::State& state) {
  const std::string text = long_view_with_two_changes();
  kovix::component::FormatOptions options;
  options.environment = kovix::component::ToolEnvironment{};
  const std::string formatted = kovix::component::format_component(text, options).value_or(text);
  const kovix::lsp::Range line_12{{12, 0}, {12, 5}};
  for (auto _ : state) {
    auto edits = kovix::features::line_diff_edits(text, formatted, line_12);
    benchmark::DoNotOptimize(edits);
  }
}
BENCHMARK(BM_LineDiffOfALargeDocument)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(15)
    ->ReportAggregatesOnly(true);

}  // namespace

// With the server's memory settings, so that a parse reuses the pages the last one freed.
KOVIX_BENCHMARK_MAIN()
