// The engine's diagnostics of every workspace file of a Cargo project, for the precision harness
// (precision.py beside this file): on a crate the compiler builds, every one of them is false.
// The project is loaded through `cargo metadata` as an editor's project is, with its dependencies
// and the standard library, which is read in before the first question; set CARGO_TARGET_DIR to the
// target directory of the build that checked it, so that the build scripts' cfgs are those rustc had.
//
//   engine_diagnostics [--every-release] <cargo root>
//   engine_diagnostics --generate <component.rsx> <module.rs>
//
// Each finding is one line `finding<TAB>path<TAB>line<TAB>column<TAB>code<TAB>message`, the path
// relative to the root, the line and column 1-based and the column counted in characters, as rustc
// counts them; then one line `crate<TAB>name<TAB>files<TAB>findings` per crate of the workspace,
// and `loose<TAB>files` for the `.rs` files below the root that no crate's module tree reaches
// (they are not asked). The last line on standard error gives the load and answer times.
//
// A finding that a type of the standard library lacks a member is printed, as the server
// publishes it, only when the library's sources are of the release of the `rustc` on PATH (or
// either release is unknown); `--every-release` prints it all the same.
//
// `--generate` writes the module the server generates from the component, and its line map beside
// it (`module.rs.map`), for the harness's crate of generated modules, and prints the name of the
// component function.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bridge/generate.hpp"
#include "bridge/generated_paths.hpp"
#include "component/parser.hpp"
#include "component/project_settings.hpp"
#include "rust_engine/project/load.hpp"
#include "rust_engine/project/project_model.hpp"
#include "rust_engine/project/sysroot.hpp"
#include "support/paths.hpp"

namespace {

namespace fs = std::filesystem;
using kovix::rust_engine::FileId;

std::string shown_path(const fs::path& path, const fs::path& root) {
  std::string p = path.string(), r = root.string();
  if (!r.empty() && r.back() != '/') r += '/';
  return p.starts_with(r) ? p.substr(r.size()) : p;
}

// One line of output: no tab or line break inside a field.
std::string one_line(std::string text) {
  for (char& c : text) {
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  }
  return text;
}

// rustc's column: characters (not bytes) from the line start, 1-based.
std::size_t character_column(const std::string& text, std::size_t line_start, std::size_t offset) {
  std::size_t column = 1;
  for (std::size_t i = line_start; i < offset && i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++column;
  }
  return column;
}

int generate(const fs::path& component, const fs::path& out) {
  auto text = kovix::read_text_file(component);
  if (!text.ok()) {
    std::cerr << "engine_diagnostics: cannot read " << component << "\n";
    return 1;
  }
  auto parsed = kovix::component::parse_component(text.value());
  if (!parsed.ok()) {
    std::cerr << "engine_diagnostics: " << component << " does not parse: " << parsed.error().message << "\n";
    return 1;
  }
  // The theme as the server reads it: from the kovix.toml around the component.
  const auto settings = kovix::component::load_project_settings(component);
  auto generated =
      kovix::bridge::generate_component(component, parsed.value(), settings ? settings->theme : std::nullopt);
  if (!generated) {
    std::cerr << "engine_diagnostics: " << component << " generates no module (no Cargo root above it?)\n";
    return 1;
  }
  std::ofstream(out, std::ios::binary) << generated->text;
  fs::path map = out;
  map += ".map";
  std::ofstream(map, std::ios::binary) << kovix::codegen::line_map_json(generated->line_map);
  // The crate declares the module by the name of its component function.
  std::cout << kovix::bridge::module_names(*kovix::bridge::find_cargo_root(component), component).function
            << '\n';
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--generate") return generate(argv[2], argv[3]);
  const bool every_release = argc == 3 && std::string(argv[1]) == "--every-release";
  if (every_release) {
    --argc;
    ++argv;
  }
  if (argc != 2) {
    std::cerr << "usage: engine_diagnostics [--every-release] <cargo root>\n"
                 "       engine_diagnostics --generate <component.rsx> <module.rs>\n";
    return 2;
  }
  const fs::path root = fs::absolute(argv[1]).lexically_normal();
  auto t0 = std::chrono::steady_clock::now();
  kovix::rust_engine::LoadOptions options;
  auto loaded = kovix::rust_engine::load_workspace(root, options);
  if (!loaded.ok()) {
    std::cerr << "engine_diagnostics: load failed: " << loaded.error() << "\n";
    return 1;
  }
  for (const auto& note : loaded->notes) std::cerr << "engine_diagnostics: " << note << "\n";
  auto& host = *loaded->host;
  std::optional<std::string> rustc;
  if (auto program = kovix::rust_engine::find_program("rustc"))
    rustc = kovix::rust_engine::rustc_version(*program, std::chrono::seconds(10));
  const bool library_current = every_release || !loaded->library_version || !rustc ||
                               !kovix::rust_engine::versions_differ(*loaded->library_version, *rustc);
  // A question may want library files (a macro's definition, a cfg'd item): all are read first.
  host.finish_fill();
  auto t1 = std::chrono::steady_clock::now();
  auto analysis = host.snapshot();
  const auto& graph = analysis.db().state()->graph->crates;

  struct Count {
    std::size_t files = 0;
    std::size_t findings = 0;
  };
  std::map<std::string, Count> per_crate;
  for (const auto& crate : graph) {
    if (!crate.library) per_crate[crate.name];
  }
  for (FileId file = 0; file < analysis.vfs().size(); ++file) {
    const fs::path& path = analysis.vfs().path(file);
    if (!host.has_text(file) || path.extension() != ".rs") continue;
    const auto owner = analysis.db().owner(file);
    // A file no module tree reaches belongs to no crate of the graph (the engine reads it alone).
    if (!owner || owner->first >= graph.size() || graph[owner->first].library) continue;
    Count& count = per_crate[graph[owner->first].name];
    ++count.files;
    auto found = analysis.diagnostics(file);
    auto text = analysis.file_text(file);
    if (!found.ok() || !text) {
      std::cerr << "engine_diagnostics: no answer for " << shown_path(path, root) << "\n";
      continue;
    }
    for (const auto& d : found.value()) {
      if (d.library_lacks && !library_current) continue;
      const std::size_t at = std::min<std::size_t>(d.range.start, text->size());
      const std::size_t line_start = at == 0 ? 0 : text->rfind('\n', at - 1) + 1;
      const std::size_t line =
          1 + static_cast<std::size_t>(std::count(text->begin(), text->begin() + at, '\n'));
      std::cout << "finding\t" << shown_path(path, root) << '\t' << line << '\t'
                << character_column(*text, line_start, at) << '\t' << d.code << '\t' << one_line(d.message)
                << '\n';
      ++count.findings;
    }
  }
  for (const auto& [name, count] : per_crate) {
    std::cout << "crate\t" << name << '\t' << count.files << '\t' << count.findings << '\n';
  }
  // The load keeps only the files a module tree reaches: the others are counted on disk.
  std::size_t loose = 0;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (it->is_directory() && (it->path() == root / "target" || it->path().filename() == ".git")) {
      it.disable_recursion_pending();
      continue;
    }
    if (it->path().extension() != ".rs") continue;
    const auto file = analysis.vfs().file_id(it->path());
    const auto owner = file && host.has_text(*file) ? analysis.db().owner(*file) : std::nullopt;
    if (!owner || owner->first >= graph.size()) ++loose;
  }
  std::cout << "loose\t" << loose << '\n';
  auto t2 = std::chrono::steady_clock::now();
  auto ms = [](auto d) { return std::chrono::duration_cast<std::chrono::milliseconds>(d).count(); };
  std::cerr << "engine_diagnostics: load " << ms(t1 - t0) << " ms, diagnostics in " << ms(t2 - t1) << " ms\n";
  return 0;
}
