// One [view] element holding N references to style classes that [style] does not define (5,000,
// 50,000 and 200,000), each stage of the change pipeline timed alone: the parse, the checks (one
// finding per reference), their conversion to protocol diagnostics, and the publication's JSON
// text; then the whole, through the server binary: from sending the didChange to having read the
// publication of its findings, with the component in a plain directory and inside a Cargo project
// (where the module's generation runs behind the publication). The goal for the whole is under
// 100 ms at 200,000 references. Build without sanitizers and pin it: taskset -c 4,5.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "benchmark_main.hpp"
#include "component/checks.hpp"
#include "component/parser.hpp"
#include "features/lsp_diagnostic.hpp"
#include "lsp_server.hpp"
#include "protocol/outgoing.hpp"

namespace {

using namespace kovix;

// `col` with N distinct class references, none of them defined.
std::string component_text(std::int64_t references) {
  std::string text = "[style]\n@defined\n    pad: 4\n[view]\ncol";
  for (std::int64_t i = 0; i < references; ++i) text += " @missing_" + std::to_string(i);
  text += "\n";
  return text;
}

component::ComponentFile parsed(const std::string& text) {
  return std::move(component::parse_component(text)).value();
}

std::vector<lsp::Diagnostic> to_lsp(const std::vector<component::SemanticDiagnostic>& findings) {
  std::vector<lsp::Diagnostic> out;
  out.reserve(findings.size());
  for (const auto& finding : findings) out.push_back(features::to_lsp_diagnostic(finding));
  return out;
}

void BM_Parse(benchmark::State& state) {
  const std::string text = component_text(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(component::parse_component(text));
}

void BM_Check(benchmark::State& state) {
  const component::ComponentFile component = parsed(component_text(state.range(0)));
  for (auto _ : state) {
    auto findings = component::check_component(component, nullptr, nullptr);
    benchmark::DoNotOptimize(findings);
  }
}

void BM_ToProtocol(benchmark::State& state) {
  const auto findings = component::check_component(parsed(component_text(state.range(0))), nullptr, nullptr);
  for (auto _ : state) benchmark::DoNotOptimize(to_lsp(findings));
}

// The findings written as the publications' JSON, as the change pipeline does, without protocol
// records in between.
void BM_FindingsText(benchmark::State& state) {
  const std::string text = component_text(state.range(0));
  const auto findings = component::check_component(parsed(text), nullptr, nullptr);
  std::size_t bytes = 0;
  for (auto _ : state) {
    lsp::DiagnosticsText written = features::lsp_diagnostics_text(findings, text);
    bytes = written.bytes();
    benchmark::DoNotOptimize(written);
  }
  state.counters["json_mib"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
}

// The notification's text, as the writer receives it.
void BM_PublicationText(benchmark::State& state) {
  const auto diagnostics =
      to_lsp(component::check_component(parsed(component_text(state.range(0))), nullptr, nullptr));
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto channel = lsp::make_outgoing_channel();
    lsp::publish_diagnostics(channel.client, "file:///p/src/app.rsx", diagnostics);
    auto message = channel.receiver.try_receive();
    bytes = message ? message->text.size() : 0;
    benchmark::DoNotOptimize(message);
  }
  state.counters["json_mib"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
}

// The server with the component open, its text changed by one more undefined reference each time.
void BM_DidChangeToPublication(benchmark::State& state) {
  namespace fs = std::filesystem;
  const fs::path root = fs::temp_directory_path() / ("kovix-class-references-" + std::to_string(::getpid()));
  fs::create_directories(root / "src");
  if (state.range(1) != 0)
    std::ofstream(root / "Cargo.toml") << "[package]\nname = \"refs\"\nversion = \"0.1.0\"\n";
  const std::string uri = "file://" + (root / "src" / "app.rsx").string();
  std::string text = component_text(state.range(0));
  text.pop_back();  // each change adds one reference on the element's line
  std::size_t bytes = 0;
  {
    bench::Server server;
    server.send(bench::did_open(uri, text + "\n"));
    server.receive_publish();
    int version = 1;
    std::vector<double> samples;
    for (auto _ : state) {
      ++version;
      const nlohmann::json change =
          bench::did_change(uri, version, text + " @extra_" + std::to_string(version) + "\n");
      const auto start = bench::Clock::now();
      server.send(change);
      bytes = server.receive_publish().size();
      samples.push_back(bench::elapsed_ms(start));
    }
    state.counters["p50_ms"] = bench::percentile(samples, 0.5);
  }
  state.counters["json_mib"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
  std::error_code ec;
  fs::remove_all(root, ec);
}

BENCHMARK(BM_Parse)->Arg(5'000)->Arg(50'000)->Arg(200'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Check)->Arg(5'000)->Arg(50'000)->Arg(200'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ToProtocol)->Arg(5'000)->Arg(50'000)->Arg(200'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindingsText)->Arg(5'000)->Arg(50'000)->Arg(200'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PublicationText)->Arg(5'000)->Arg(50'000)->Arg(200'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DidChangeToPublication)
    ->ArgNames({"references", "cargo"})
    ->Args({200'000, 0})
    ->Args({200'000, 1})
    ->Iterations(15)
    ->Unit(benchmark::kMillisecond);

}  // namespace

KOVIX_BENCHMARK_MAIN();
