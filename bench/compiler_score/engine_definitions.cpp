// Answers go to definition for many positions of one crate, for the compiler-scored benchmark
// (score.py beside this file). The crate's directory is loaded as the engine loads a Cargo root
// without cargo, with the standard library read in first; the crate's enabled features come from the
// command line. With `--cargo` the directory is loaded through `cargo metadata` as an editor's
// project is, its dependencies with it (their features are cargo's).
//
//   engine_definitions <crate dir> [--cargo] [--hover | --hints [--at-ready]] [--feature NAME]...
//                      < positions > answers
//
// Each input line is `relative/path.rs<TAB>byte offset`; each output line is, for the same
// position, `path<TAB>focus start<TAB>focus end<TAB>full start<TAB>full end<TAB>name`, the path
// relative to the crate directory when it lies inside it (else absolute), or `-` for no answer.
// With `--hover` (for types_score.py) each output line is the signature line of the hover there
// (`let x: u8`), or `-`. With `--hints` it is the label of the type hint placed after the binding
// named there (`: u8`), or `-`: the file's hints are asked once, as an editor asks them.
// `--at-ready` asks as soon as the workspace is ready, the library's fill still running behind it.
// The last line on standard error gives the load and answer times.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "rust_engine/project/load.hpp"

namespace {

using kovix::rust_engine::FilePosition;

std::string shown_path(const std::filesystem::path& path, const std::filesystem::path& root) {
  std::string p = path.string(), r = root.string();
  if (!r.empty() && r.back() != '/') r += '/';
  return p.starts_with(r) ? p.substr(r.size()) : p;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: engine_definitions <crate dir> [--cargo] [--feature NAME]... < positions\n";
    return 2;
  }
  std::filesystem::path root = std::filesystem::absolute(argv[1]).lexically_normal();
  std::vector<std::string> features;
  bool use_cargo = false;
  bool hover = false;
  bool hints = false;
  bool at_ready = false;
  for (int i = 2; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--cargo") {
      use_cargo = true;
    } else if (arg == "--hover") {
      hover = true;
    } else if (arg == "--hints") {
      hints = true;
    } else if (arg == "--at-ready") {
      at_ready = true;
    } else if (arg == "--feature" && i + 1 < argc) {
      features.emplace_back(argv[++i]);
    }
  }
  auto t0 = std::chrono::steady_clock::now();
  kovix::rust_engine::LoadOptions options;
  options.use_cargo = use_cargo;
  auto loaded = kovix::rust_engine::load_workspace(root, options);
  if (!loaded.ok()) {
    std::cerr << "engine_definitions: load failed: " << loaded.error() << "\n";
    return 1;
  }
  for (const auto& note : loaded->notes) std::cerr << "engine_definitions: " << note << "\n";
  auto& host = *loaded->host;
  // Answers go through the standard library's types: it is read in before the first question.
  if (!at_ready) host.finish_fill();
  if (!features.empty()) {
    std::sort(features.begin(), features.end());
    kovix::rust_engine::CrateGraph graph = *host.snapshot().db().state()->graph;
    for (auto& crate : graph.crates) crate.features = features;
    host.set_crate_graph(std::move(graph));
  }
  auto t1 = std::chrono::steady_clock::now();
  auto analysis = host.snapshot();
  std::string line;
  std::size_t asked = 0;
  // Per file: the type hints' labels by the start of the binding they follow.
  std::map<kovix::rust_engine::FileId, std::map<std::uint32_t, std::string>> type_hints;
  while (std::getline(std::cin, line)) {
    auto tab = line.find('\t');
    if (tab == std::string::npos) continue;
    ++asked;
    auto file = host.vfs().file_id(root / line.substr(0, tab));
    std::uint32_t offset = static_cast<std::uint32_t>(std::stoul(line.substr(tab + 1)));
    if (!file) {
      std::cout << "-\n";
      continue;
    }
    if (hints) {
      auto [at, fresh] = type_hints.try_emplace(*file);
      if (fresh) {
        auto answer = analysis.inlay_hints(*file);
        for (const auto& h : answer.ok() ? *answer : std::vector<kovix::rust_engine::InlayHint>{}) {
          if (h.kind != kovix::rust_engine::InlayKind::kType) continue;
          std::string label;
          for (const auto& part : h.label) label += part.text;
          at->second[h.range.start] = label;
        }
      }
      auto hint = at->second.find(offset);
      std::cout << (hint == at->second.end() ? "-" : hint->second) << '\n';
      continue;
    }
    if (hover) {
      auto shown = analysis.hover(FilePosition{*file, offset});
      const std::string head = "```rust\n";
      if (!shown.ok() || !shown->has_value() || !(*shown)->markup.starts_with(head)) {
        std::cout << "-\n";
        continue;
      }
      const std::string& markup = (*shown)->markup;
      std::cout << markup.substr(head.size(), markup.find('\n', head.size()) - head.size()) << '\n';
      continue;
    }
    auto answer = analysis.goto_definition(FilePosition{*file, offset});
    if (!answer.ok() || !answer->has_value() || (*answer)->empty()) {
      std::cout << "-\n";
      continue;
    }
    const auto& nav = (**answer).front();
    auto focus = nav.focus_range.value_or(nav.full_range);
    std::cout << shown_path(host.vfs().path(nav.file), root) << '\t' << focus.start << '\t' << focus.end
              << '\t' << nav.full_range.start << '\t' << nav.full_range.end << '\t' << nav.name << '\n';
  }
  auto t2 = std::chrono::steady_clock::now();
  auto ms = [](auto d) { return std::chrono::duration_cast<std::chrono::milliseconds>(d).count(); };
  std::cerr << "engine_definitions: load " << ms(t1 - t0) << " ms, " << asked << " answers in " << ms(t2 - t1)
            << " ms\n";
  return 0;
}
