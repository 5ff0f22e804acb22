// Generating a component's module: transpile_component alone on parsed 2,000- and 8,000-line
// components (the time per line should stay flat), one of control flow and one using every element
// family, and generate_component, which also parses the text and looks up the interfaces of the
// project's other components (40 files, kept by file stamps), as every change and every engine
// request does, and generate_component on the change-pipeline benchmarks' component. Build in
// Release for figures.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "benchmark_main.hpp"
#include "bridge/generate.hpp"
#include "codegen/interface.hpp"
#include "codegen/transpile.hpp"
#include "component/parser.hpp"
#include "pipeline_component.hpp"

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

// A component whose view uses every element family: containers with interaction styles and
// handlers, text, an instance of another component with a slot, widgets and build expressions,
// reactive if/match/for, keyed and virtual lists, scroll areas, overlays, lazy and input elements,
// every colour form, transitions, paints, paths, canvases and images (without an assets folder).
std::string every_family_text(int target_lines) {
  std::string text =
      "[logic]\n"
      "let count = signal(0);\nlet hovered = signal(false);\nlet s = signal(1.0);\n"
      "let name = signal(String::from(\"Ada\"));\nlet done = signal(false);\n"
      "let volume = signal(0.5);\nlet open = signal(false);\nlet tab = signal(Tab::Home);\n"
      "let items = signal(vec![Item::new(1, \"one\")]);\nlet rows = signal(Vec::<Row>::new());\n"
      "let query = signal(String::new());\nlet sent = signal(0);\nlet ink = signal(Color::BLACK);\n"
      "let total = 3;\n"
      "[style]\nbrand: #3366ff\nink-soft: #222222\n@card\n    pad: 12\n    radius: 8\n    fill: #ffffff\n"
      "[view]\ncol gap:4\n";
  const std::string block =
      "    col @card gap:8 on_press($count += 1)\n"
      "        row justify:between on_hover(|h| $hovered.set(h))\n"
      "            box fill:brand stroke:#000 hover_style(fill:#eef radius:10) active_style(fill:#ccd)\n"
      "            box scale:$s rotate:15 opacity:0.9 transition: opacity 200ms, scale spring(170, 26)\n"
      "        text \"Hello, {$name}! {total} items\" size:18 color:ink-soft weight:bold\n"
      "        text t\"menu.title\" italic\n"
      "        part title:\"Profile\" accent:brand\n"
      "            text \"{$name}\" slot:\"header\"\n"
      "            text \"Body\"\n"
      "        checkbox checked:$done label:\"Done\"\n"
      "        slider value:$volume on_change(|v| $volume.set(v)) color:#22aa66\n"
      "        build \"icon_view(\\\"star\\\")\"\n"
      "        if $open\n"
      "            text \"Open\"\n"
      "        else\n"
      "            text \"Closed\"\n"
      "        match $tab\n"
      "            Tab::Home =>\n"
      "                text \"Home\"\n"
      "            _ =>\n"
      "                text \"Other\"\n"
      "        for item in $items key item.id gap:4\n"
      "            text \"{item.name}\"\n"
      "        scroll height:300\n"
      "            for row in $rows key row.id virtual row_height:32\n"
      "                text \"{row.title}\"\n"
      "        overlay pad:8\n"
      "            text \"Base\"\n"
      "        lazy when:$open pad:4\n"
      "            row\n"
      "        input value:$query placeholder:\"Name\" on_submit($sent += 1) color:$ink\n"
      "        box fill(rgb(255, 0, 0)) stroke(rgba(0, 0, 255, 0.5)) shadow_color(hsl(210.0, 0.5, 0.4))\n"
      "        box fill:theme.primary stroke:$ink\n"
      "        box gradient:radial from:#fff to:#000 radial_radius:40 shadow_blur:12 shadow_color:#00000080\n"
      "        box gradient:horizontal from:#f00 to:#00f radius:12\n"
      "        path d:\"M 0 0 L 24 12 L 0 24 Z\" fill:#ff8800\n"
      "        canvas width:120 height:80\n"
      "            rect fill:#eeeeee radius:6\n"
      "            line x1:0 y1:79 x2:120 y2:79 color:#333333\n"
      "        img src:\"logo.png\" fit:cover\n";
  auto lines = [&] { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); };
  while (lines() < target_lines) text += block;
  return text;
}

void BM_TranspileEveryFamily(benchmark::State& state) {
  const std::string text = every_family_text(static_cast<int>(state.range(0)));
  const component::ComponentFile file = component::parse_component(text).value();
  codegen::InterfaceMap interfaces;
  interfaces["part"] = codegen::component_interface(
      "[logic]\npub struct Props {\n    pub title: Box<dyn Fn() -> String>,\n"
      "    pub accent: Box<dyn Fn() -> Color>,\n}\n[view]\nchildren name:\"header\"\nchildren\n");
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto out = codegen::transpile_component({file, "board", std::nullopt, std::nullopt, interfaces});
    bytes = out.ok() ? out->code.size() : 0;
    benchmark::DoNotOptimize(out);
  }
  state.counters["module_bytes"] = static_cast<double>(bytes);
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.counters["lines"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_TranspileEveryFamily)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond);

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

// The 2,000-line component that the change-pipeline benchmarks edit: its generation is the largest
// part of a change's publication there.
void BM_GeneratePipelineComponent(benchmark::State& state) {
  Project project;
  const std::string text = kovix::bench::pipeline_component_text(1);
  const fs::path path = project.root / "src/ui/card.rsx";
  std::ofstream(path) << text;
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto generated = kovix::bridge::generate_component(path, text, std::nullopt);
    if (generated) bytes = generated->text.size();
    benchmark::DoNotOptimize(generated);
  }
  state.counters["module_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_GeneratePipelineComponent)->Unit(benchmark::kMillisecond);

}  // namespace

KOVIX_BENCHMARK_MAIN()
