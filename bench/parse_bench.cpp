// Parse throughput of a generated 2,000-line component that uses every kind of node, next to a
// plain scan of the same text for line feeds (the floor any line-based reader pays).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

#include "component/parser.hpp"

namespace {

constexpr int kTargetLines = 2000;

std::string generated_component() {
  std::string text =
      "[logic]\n"
      "let count = signal(0);\n"
      "let items = signal(vec![1, 2, 3]);\n"
      "let label = memo(move || format!(\"{}\", count.get()));\n"
      "\n"
      "[style]\n"
      "brand: #1E90FF\n"
      "gap: 8\n"
      "font: Inter\n"
      "@card: pad:8 radius:4 color:#fff\n"
      "@panel\n"
      "    pad: 4 8\n"
      "    color: #ffffff80\n"
      "\n"
      "[view]\n"
      "col @card gap:4\n";
  // One block of every node kind and attribute form, repeated until the text is long enough.
  const std::string block =
      "    // section header\n"
      "    let total = a + b\n"
      "    row @panel pad:(4, 8) wide align:center\n"
      "        text \"Count: {$count}\" color:#abc size:14\n"
      "        text t\"home.title\"\n"
      "        button on_press(count += 1) label:\"+\"\n"
      "        button on_press(|_| count.set(0)) label:tr\"reset\\n\"\n"
      "    if $count > 10\n"
      "        text \"big\"\n"
      "    else if $count > 5\n"
      "        text \"medium\"\n"
      "    else\n"
      "        text \"small\"\n"
      "    for (i, item) in items.iter().enumerate() key item.id gap:4\n"
      "        match item.kind as k key k.id\n"
      "            Kind::A =>\n"
      "                img src:r\"icons/a.png\" alt:t\"img.alt\"\n"
      "            _ =>\n"
      "                box transition: opacity 200ms ease\n"
      "    for row in rows virtual row_height:32\n"
      "        text \"{row}\"\n"
      "    scroll\n"
      "        |viewport|\n"
      "        col path:std::f32::MAX\n";
  auto lines = [&] { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); };
  while (lines() < kTargetLines - 3) text += block;
  text += "[preview \"Default\" surface:360x240 animate]\n";
  text += "Counter\n";
  return text;
}

const std::string& component() {
  static const std::string text = generated_component();
  return text;
}

void set_rates(benchmark::State& state, const std::string& text) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  const auto lines = static_cast<double>(std::count(text.begin(), text.end(), '\n'));
  state.counters["lines/s"] =
      benchmark::Counter(lines, benchmark::Counter::kIsRate | benchmark::Counter::kIsIterationInvariant);
  state.counters["lines"] = lines;
}

void BM_ParseComponent(benchmark::State& state) {
  const std::string& text = component();
  if (!kovix::component::parse_component(text)) {
    state.SkipWithError("the generated component does not parse");
    return;
  }
  for (auto _ : state) {
    auto parsed = kovix::component::parse_component(text);
    benchmark::DoNotOptimize(parsed);
  }
  set_rates(state, text);
}
BENCHMARK(BM_ParseComponent);

void BM_ScanLineFeeds(benchmark::State& state) {
  const std::string& text = component();
  for (auto _ : state) {
    benchmark::DoNotOptimize(text.data());
    auto n = std::count(text.begin(), text.end(), '\n');
    benchmark::DoNotOptimize(n);
  }
  set_rates(state, text);
}
BENCHMARK(BM_ScanLineFeeds);

}  // namespace

BENCHMARK_MAIN();
