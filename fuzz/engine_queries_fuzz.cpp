// The engine's questions on any Rust text: the text is the root file of a one-crate workspace,
// asked definition, references, hover, completion and signature help at offsets spread over it and
// after its first dots and paths, then for its diagnostics and inlay hints; then the same again
// after an edit in its middle. Any answer is fine, none at all too; a crash, a sanitizer report or
// a range outside the file is not: the target prints the text and the range, and aborts.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "rust_engine/ide/analysis.hpp"

namespace {

using namespace kovix::rust_engine;

const char* kRoot = "/fuzz/src/lib.rs";

[[noreturn]] void fail(const std::string& text, const char* what, TextRange range) {
  std::fprintf(stderr, "=== text (%zu bytes)\n%s\n=== %s answered %u..%u\n", text.size(), text.c_str(), what,
               range.start, range.end);
  std::abort();
}

void check(const std::string& text, FileId file, FileId in, TextRange range, const char* what) {
  if (in == file && (range.start > range.end || range.end > text.size())) fail(text, what, range);
}

void check(const std::string& text, FileId file, const NavigationTarget& nav, const char* what) {
  check(text, file, nav.file, nav.full_range, what);
  if (nav.focus_range) check(text, file, nav.file, *nav.focus_range, what);
}

// Offsets spread over the text, and just after its first dots and `::`s.
std::vector<std::uint32_t> offsets_of(const std::string& text) {
  std::vector<std::uint32_t> out;
  const std::size_t n = text.size();
  for (std::size_t i = 0; i <= 6; ++i) out.push_back(static_cast<std::uint32_t>(n * i / 6));
  std::size_t found = 0;
  for (std::size_t i = 0; i < n && found < 6; ++i) {
    if (text[i] == '.' || (text[i] == ':' && i + 1 < n && text[i + 1] == ':')) {
      out.push_back(static_cast<std::uint32_t>(i + (text[i] == '.' ? 1 : 2)));
      ++found;
    }
  }
  return out;
}

void ask(AnalysisHost& host, FileId file, const std::string& text) {
  Analysis analysis = host.snapshot();
  for (std::uint32_t offset : offsets_of(text)) {
    const FilePosition at{file, offset};
    if (auto defs = analysis.goto_definition(at); defs.ok() && defs->has_value()) {
      for (const NavigationTarget& nav : **defs) check(text, file, nav, "definition");
    }
    if (auto refs = analysis.find_all_references(at); refs.ok() && refs->has_value()) {
      for (const ReferenceSearchResult& r : **refs) {
        if (r.declaration) check(text, file, *r.declaration, "references' declaration");
        for (const auto& [in, ranges] : r.references) {
          for (TextRange range : ranges) check(text, file, in, range, "references");
        }
      }
    }
    if (auto hover = analysis.hover(at); hover.ok() && hover->has_value()) {
      check(text, file, file, (*hover)->range, "hover");
    }
    (void)analysis.completions(at);
    (void)analysis.signature_help(at);
  }
  if (auto diagnostics = analysis.diagnostics(file); diagnostics.ok()) {
    for (const Diagnostic& d : *diagnostics) check(text, file, file, d.range, "diagnostics");
  }
  (void)analysis.inlay_hints(file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  AnalysisHost host([](std::string_view) {});
  host.set_files({{kRoot, text}});
  const std::optional<FileId> file = host.vfs().file_id(kRoot);
  if (!file) return 0;
  CrateGraph graph;
  CrateData crate;
  crate.name = "fuzz";
  crate.root_file = *file;
  crate.package_root = "/fuzz";
  graph.crates.push_back(crate);
  host.set_crate_graph(std::move(graph));
  ask(host, *file, text);
  // The same questions on the next version: one byte typed in the middle.
  std::string edited = text;
  edited.insert(edited.size() / 2, 1, size > 0 ? static_cast<char>(data[0]) : '.');
  host.set_file_text(*file, edited);
  ask(host, *file, edited);
  return 0;
}
