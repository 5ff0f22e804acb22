// Component-level completion on a generated 2,000-line component: the target analysis at the
// cursor plus the item list it leads to, at the typical positions of each target kind.
// Every position lies near the end of the text, where finding the line and its section costs most.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "component/parser.hpp"
#include "features/completion.hpp"
#include "protocol/records.hpp"

namespace {

constexpr int kLogicLines = 300;
constexpr int kStyleConstants = 150;
constexpr int kStyleClasses = 50;  // three lines each
constexpr int kTargetLines = 2000;

std::string generated_component() {
  std::string text = "[logic]\n";
  for (int i = 0; i < kLogicLines; ++i) {
    if (i % 3 == 0) {
      text += "let value_" + std::to_string(i) + " = signal(" + std::to_string(i) + ");\n";
    } else if (i % 3 == 1) {
      text += "let sum_" + std::to_string(i) + " = memo(move || value_" + std::to_string(i - 1) +
              ".get() + 1);\n";
    } else {
      text += "let plain_" + std::to_string(i) + " = " + std::to_string(i) + ";\n";
    }
  }
  text += "[style]\n";
  for (int i = 0; i < kStyleConstants; ++i) text += "color_" + std::to_string(i) + ": #12ab" + "3f\n";
  for (int i = 0; i < kStyleClasses; ++i) {
    text += "@class-" + std::to_string(i) + "\n    pad: 4\n    color: color_" + std::to_string(i) + "\n";
  }
  text += "[view]\ncol @class-0 gap:4\n";
  const std::string block =
      "    row @class-1 pad:8\n"
      "        text \"Value: {$value_0}\" color:#abc size:14\n"
      "        button on_press(value_0 += 1) label:\"+\"\n"
      "    if $value_0 > 10\n"
      "        text \"big\" color:color_3\n"
      "    for item in items key item.id\n"
      "        box fill:white stroke:color_9\n";
  auto lines = [&] { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); };
  while (lines() < kTargetLines - 1) text += block;
  return text;
}

struct Fixture {
  std::string text;
  kovix::component::ComponentFile component;
  std::uint32_t last_line = 0;

  Fixture() {
    // The last line is left open for the cursor cases below to complete.
    text = generated_component();
    last_line = static_cast<std::uint32_t>(std::count(text.begin(), text.end(), '\n'));
    auto parsed = kovix::component::parse_component(text);
    if (parsed.ok()) component = std::move(parsed).value();
  }
};

const Fixture& fixture() {
  static const Fixture f;
  return f;
}

// One completion request: the target at the end of `typed` appended as the text's last line.
void run_completion(benchmark::State& state, const std::string& typed) {
  const Fixture& f = fixture();
  if (f.component.view.empty()) {
    state.SkipWithError("the generated component does not parse");
    return;
  }
  const std::string text = f.text + typed;
  const auto character = static_cast<std::uint32_t>(typed.size());
  std::size_t items = 0;
  for (auto _ : state) {
    using kovix::features::CompletionTarget;
    const auto target = kovix::features::completion_context(text, f.last_line, character);
    std::vector<kovix::lsp::CompletionItem> list;
    if (!target) {
      state.SkipWithError("no target");
      return;
    }
    if (target->is<CompletionTarget::ElementName>()) {
      list = kovix::features::element_name_completions({});
    } else if (const auto* attributes = target->get_if<CompletionTarget::Attributes>()) {
      list = kovix::features::attribute_completions(attributes->tag);
    } else if (target->is<CompletionTarget::ColorValue>()) {
      list = kovix::features::color_completions(f.component, nullptr);
    } else if (target->is<CompletionTarget::StyleClass>()) {
      list = kovix::features::style_class_completions(f.component);
    } else {
      list = kovix::features::logic_name_completions(text);
    }
    items = list.size();
    benchmark::DoNotOptimize(list.data());
  }
  state.counters["items"] = static_cast<double>(items);
}

void BM_ElementName(benchmark::State& state) { run_completion(state, "    te"); }
void BM_Attributes(benchmark::State& state) { run_completion(state, "    text \"hi\" si"); }
void BM_ColorValue(benchmark::State& state) { run_completion(state, "    box fill:col"); }
void BM_StyleClass(benchmark::State& state) { run_completion(state, "    row @cla"); }
void BM_Variable(benchmark::State& state) { run_completion(state, "    text $val"); }
void BM_ContextOnly(benchmark::State& state) {
  const Fixture& f = fixture();
  const std::string text = f.text + "    box fill:col";
  for (auto _ : state) {
    benchmark::DoNotOptimize(kovix::features::completion_context(text, f.last_line, 16));
  }
}

}  // namespace

BENCHMARK(BM_ElementName)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Attributes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ColorValue)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StyleClass)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Variable)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ContextOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
