// The engine's side of a change of the 2,000-line pipeline component, on its generated module
// (two versions that differ in one text literal, as the pipeline benchmark's changes do): the
// syntax tree's reparse alone, a full parse for comparison, and the engine's new text followed by
// the module's diagnostics, which is what the diagnostics publisher waits for after each change.
// Build in Release for figures and pin it as the pipeline benchmark: taskset -c 4,5.

#include <benchmark/benchmark.h>

#include <array>
#include <string>

#include "benchmark_main.hpp"
#include "codegen/interface.hpp"
#include "codegen/transpile.hpp"
#include "component/parser.hpp"
#include "pipeline_component.hpp"
#include "rust_engine/ide/analysis.hpp"
#include "rust_engine/syntax/macro_args.hpp"
#include "rust_engine/syntax/syntax.hpp"

namespace {

using namespace kovix;

std::string module_text(int marker) {
  const component::ComponentFile file =
      component::parse_component(bench::pipeline_component_text(marker)).value();
  const codegen::InterfaceMap interfaces;
  return codegen::transpile_component({file, "app", std::string("Theme"), std::nullopt, interfaces})->code;
}

const std::array<std::string, 2>& modules() {
  static const std::array<std::string, 2> texts{module_text(1), module_text(2)};
  return texts;
}

void BM_SyntaxParse(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(rust_engine::SyntaxTree::parse(modules()[0]));
  state.counters["module_kib"] = static_cast<double>(modules()[0].size()) / 1024.0;
}
BENCHMARK(BM_SyntaxParse)->Unit(benchmark::kMillisecond);

void BM_SyntaxReparse(benchmark::State& state) {
  rust_engine::SyntaxTree tree = rust_engine::SyntaxTree::parse(modules()[0]);
  std::size_t next = 1;
  for (auto _ : state) {
    tree = tree.reparse(modules()[next]);
    next ^= 1;
    benchmark::DoNotOptimize(tree);
  }
}
BENCHMARK(BM_SyntaxReparse)->Unit(benchmark::kMillisecond);

// The standard macros' calls of the module after each change, for the syntax errors inside their
// arguments: the diagnostics look for them on every change.
void BM_OuterCallsAfterReparse(benchmark::State& state) {
  rust_engine::SyntaxTree tree = rust_engine::SyntaxTree::parse(modules()[0]);
  benchmark::DoNotOptimize(rust_engine::outer_calls(tree));
  std::size_t next = 1;
  for (auto _ : state) {
    state.PauseTiming();
    tree = tree.reparse(modules()[next]);
    next ^= 1;
    state.ResumeTiming();
    benchmark::DoNotOptimize(rust_engine::outer_calls(tree));
  }
}
BENCHMARK(BM_OuterCallsAfterReparse)->Unit(benchmark::kMillisecond);

void BM_EngineChangeAndDiagnostics(benchmark::State& state) {
  rust_engine::AnalysisHost host;
  const rust_engine::FileId file = *host.set_file_text("/bench/src/app.rs", modules()[0]);
  std::size_t next = 1;
  for (auto _ : state) {
    host.set_file_text(file, modules()[next]);
    next ^= 1;
    auto diagnostics = host.snapshot().diagnostics(file);
    benchmark::DoNotOptimize(diagnostics);
  }
}
BENCHMARK(BM_EngineChangeAndDiagnostics)->Unit(benchmark::kMillisecond);

}  // namespace

KOVIX_BENCHMARK_MAIN();
