/*
 * Builds an AnalysisHost over a parsed fixture text, from the fixture's own paths with nothing
 * read from disk. Files go to the host first; their ids are then recorded in fixture-file order,
 * and a crate graph is derived from the files' crate annotations. When no file names a crate, a
 * single crate called fixture is made instead. Tests take snapshots through analysis() and turn
 * the fixture's `$0` cursor and «...» marks into file ids and ranges with cursor() and mark(). Any
 * line the host logs fails the running test.
 */
#pragma once
// An analysis host holding a parsed Rust fixture (tests/support/rust_fixture.hpp), with the
// fixture's crates as its crate graph. The paths are the fixture's own; nothing is read from disk.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "rust_engine/ide/analysis.hpp"
#include "support/rust_fixture.hpp"

namespace kovix::testing {

struct EngineFixture {
  RustFixture fixture;
  // Owns the host; analysis() takes snapshots from it, and tests may edit files through it.
  std::unique_ptr<rust_engine::AnalysisHost> host;
  std::vector<rust_engine::FileId> ids;  // by fixture file

  // `tree_budget`: the text bytes whose syntax trees the host keeps (one keeps next to none).
  explicit EngineFixture(std::string_view text, std::size_t tree_budget = rust_engine::kTreeCacheBudget)
      : fixture(parse_rust_fixture(text)) {
    // The host's log callback turns every logged line into ADD_FAILURE, so a test fails on any
    // line the host reports, even when its own checks pass.
    host = std::make_unique<rust_engine::AnalysisHost>([](std::string_view line) { ADD_FAILURE() << line; },
                                                       tree_budget);
    std::vector<std::pair<std::filesystem::path, std::string>> files;
    for (const auto& f : fixture.files) files.emplace_back(f.path, f.text);
    host->set_files(std::move(files));
    // Ids are looked up only after set_files, and the optional is dereferenced, so every fixture
    // path is expected to be registered by then. ids[i] belongs to fixture.files[i].
    for (const auto& f : fixture.files) ids.push_back(*host->vfs().file_id(f.path));
    rust_engine::CrateGraph graph;
    std::vector<std::pair<std::string, std::vector<std::string>>> deps;
    // Crates are pushed in the file order of the crate-tagged files, and deps in the same order,
    // so deps[c] belongs to graph.crates[c], and a crate's index becomes its CrateId.
    for (std::size_t i = 0; i < fixture.files.size(); ++i) {
      const auto& f = fixture.files[i];
      if (!f.crate) continue;
      rust_engine::CrateData data;
      data.name = *f.crate;
      data.root_file = ids[i];
      data.features = f.features;
      if (f.edition) data.edition = *f.edition;
      // Features are sorted, so the order they are written in within the fixture does not matter.
      std::sort(data.features.begin(), data.features.end());
      graph.crates.push_back(data);
      deps.emplace_back(*f.crate, f.deps);
    }
    // Fallback when no file names a crate: one crate rooted at /src/lib.rs if present, else
    // /src/main.rs, else the first file.
    if (graph.crates.empty()) {
      std::size_t root = 0;
      // Both candidates are scanned in order and later matches overwrite `root`, so lib.rs wins
      // when both files exist.
      for (const char* candidate : {"/src/main.rs", "/src/lib.rs"}) {
        for (std::size_t i = 0; i < fixture.files.size(); ++i) {
          if (fixture.files[i].path == candidate) root = i;
        }
      }
      rust_engine::CrateData data;
      data.name = "fixture";
      data.root_file = ids[root];
      data.package_root = "/";
      graph.crates.push_back(data);
    }
    // Dependencies are resolved by name to crate indices. A name that matches no crate adds no
    // edge, and a name shared by two crates adds an edge to each.
    for (std::size_t c = 0; c < deps.size(); ++c) {
      for (const std::string& dep : deps[c].second) {
        for (std::size_t d = 0; d < graph.crates.size(); ++d) {
          if (graph.crates[d].name == dep)
            graph.crates[c].dependencies.emplace_back(dep, static_cast<rust_engine::CrateId>(d));
        }
      }
    }
    host->set_crate_graph(std::move(graph));
  }

  // Each call takes a fresh snapshot, which sees the host's state at that moment; later
  // set_file_text calls need a new call.
  rust_engine::Analysis analysis() const { return host->snapshot(); }
  // A fixture without `$0` fails the test and yields a default position instead of reading an
  // empty optional.
  rust_engine::FilePosition cursor() const {
    EXPECT_TRUE(fixture.cursor.has_value()) << "the fixture needs a $0";
    if (!fixture.cursor) return {};
    return {ids[fixture.cursor->file], fixture.cursor->start};
  }
  // A mark as (file id, range).
  std::pair<rust_engine::FileId, rust_engine::TextRange> mark(std::size_t i) const {
    // at() throws when the fixture has fewer marks than asked for.
    const auto& m = fixture.marks.at(i);
    return {ids[m.file], rust_engine::TextRange{m.start, m.end}};
  }
  std::size_t mark_count() const { return fixture.marks.size(); }
  std::string path_of(rust_engine::FileId id) const { return host->vfs().path(id).string(); }
};

}  // namespace kovix::testing
