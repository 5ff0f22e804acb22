// Generating a component's module: transpile_component alone on a parsed 2,000- and 8,000-line
// component (the time per line should stay flat), and generate_component, which also parses the
// text and looks up the interfaces of the project's other components (40 files, kept by file
// stamps), as every change and every engine request does. Build in Release for figures.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "bridge/generate.hpp"
#include "codegen/transpile.hpp"
#include "component/parser.hpp"

namespace {

namespace fs = std::filesystem;
namespace codegen = kovix::codegen;
namespace component = kovix::component;

// [logic] with signals and move closures (some on continuation lines), [style] constants and
// classes, and a view of repeated blocks of control flow, `let` lines and elements.
std::string component_text(int target_lines) {
  std::string text =
      "[logic]\nuse std::fmt;\npub struct Props {\n    pub title: String,\n    pub size: f32 = 1.0,\n}\n";
  for (int i = 0; i < target_lines / 20; ++i) {
    const std::string n = std::to_string(i);
    text += "let value_" + n + " = signal(" + n + ");\n";
    text += "let button_" + n + " = Button::new(\"go\")\n    .on_click(move || value_" + n + ".set(1));\n";
  }
  text += "[style]\n";
  for (int i = 0; i < target_lines / 40; ++i)
    text += "gap_" + std::to_string(i) + ": " + std::to_string(i) + "\n";
  for (int i = 0; i < target_lines / 40; ++i) {
    text += "@class_" + std::to_string(i) + "\n    pad: 4\n    gap: 8\n    width: 50%\n    fill: #fff\n";
  }
  text += "[view]\ncol @class_0 gap:4\n";
  const std::string block =
      "    // a section\n"
      "    let total = a + b\n"
      "    row @class_1 pad:8\n"
      "        text \"Value: {$value_0}\" color:#abc\n"
      "    if ready\n"
      "        text \"ready\"\n"
      "    else\n"
      "        text \"waiting\"\n"
      "    for (i, item) in items.iter().enumerate()\n"
      "        match item.kind\n"
      "            Kind::A =>\n"
      "                let a = item.a\n"
      "            _ =>\n"
      "                box fill:#fff\n";
  auto lines = [&] { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); };
  while (lines() < target_lines - 4) text += block;
  text += "[preview \"Default\" surface:360x240]\ncol\n    text \"preview\"\n";
  return text;
}

void BM_Transpile(benchmark::State& state) {
  const std::string text = component_text(static_cast<int>(state.range(0)));
  const component::ComponentFile file = component::parse_component(text).value();
  const codegen::InterfaceMap interfaces;
  for (auto _ : state) {
    auto out = codegen::transpile_component({file, "card", std::nullopt, std::nullopt, interfaces});
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.counters["lines"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_Transpile)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond);

// A Cargo project with 40 other components, removed when the object goes away.
struct Project {
  fs::path root = fs::temp_directory_path() / ("kovix-codegen-bench-" + std::to_string(::getpid()));
  Project() {
    fs::create_directories(root / "src/ui");
    std::ofstream(root / "Cargo.toml") << "[package]\nname = \"bench\"\nversion = \"0.1.0\"\n";
    for (int i = 0; i < 40; ++i) {
      std::ofstream(root / "src/ui" / ("part_" + std::to_string(i) + ".rsx"))
          << "[logic]\npub struct Props {\n    pub label: Box<dyn Fn() -> String>,\n}\n[view]\nchildren\n";
    }
  }
  ~Project() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

void BM_GenerateComponent(benchmark::State& state) {
  Project project;
  const std::string text = component_text(static_cast<int>(state.range(0)));
  const fs::path path = project.root / "src/ui/card.rsx";
  std::ofstream(path) << text;
  for (auto _ : state) {
    auto generated = kovix::bridge::generate_component(path, text, std::nullopt);
    benchmark::DoNotOptimize(generated);
  }
  state.counters["lines"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_GenerateComponent)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
