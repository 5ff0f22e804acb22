#pragma once
// Workspaces loaded from disk for the tests of the load and of the library.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "rust_engine/project/load.hpp"
#include "support/temp_tree.hpp"

namespace kovix::testing {

inline rust_engine::LoadedWorkspace load_or_fail(const std::filesystem::path& root,
                                                 const rust_engine::LoadOptions& options) {
  auto loaded = rust_engine::load_workspace(root, options);
  EXPECT_TRUE(loaded.ok()) << (loaded.ok() ? "" : loaded.error());
  if (!loaded.ok()) return {};
  return std::move(*loaded);
}

// The offset of the first `needle` in a file as the snapshot sees it.
inline std::uint32_t offset_of(const rust_engine::Analysis& a, rust_engine::FileId file,
                               std::string_view needle) {
  auto text = a.file_text(file);
  EXPECT_TRUE(text.has_value());
  auto at = text ? text->find(needle) : std::string::npos;
  EXPECT_NE(at, std::string::npos) << needle;
  return static_cast<std::uint32_t>(at);
}

// A workspace over the small library fixture whose crate has one module per case text, `$0`
// marking each case's cursor; loaded once for a table of cases.
class CaseModules {
 public:
  template <typename Cases, typename TextOf>
  CaseModules(const Cases& cases, TextOf text_of) {
    tree_.write("Cargo.toml", "[package]\nname = \"app\"\n");
    std::string lib;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
      std::string text = text_of(cases[i]);
      cursors_.push_back(static_cast<std::uint32_t>(text.find("$0")));
      text.erase(cursors_.back(), 2);
      tree_.write("src/case" + std::to_string(i) + ".rs", text);
      lib += "mod case" + std::to_string(i) + ";\n";
    }
    tree_.write("src/lib.rs", lib);
    rust_engine::LoadOptions options;
    options.use_cargo = false;
    options.library_candidates = std::vector<std::filesystem::path>{library_fixture()};
    options.library_behind = false;
    ws_ = load_or_fail(tree_.root(), options);
  }
  static std::filesystem::path library_fixture() {
    return (fixture("sysroot") / "library").lexically_normal();
  }
  rust_engine::LoadedWorkspace& ws() { return ws_; }
  rust_engine::FilePosition cursor(std::size_t i) const {
    return {*ws_.host->vfs().file_id(tree_ / ("src/case" + std::to_string(i) + ".rs")), cursors_[i]};
  }

 private:
  TempTree tree_;
  rust_engine::LoadedWorkspace ws_;
  std::vector<std::uint32_t> cursors_;
};

}  // namespace kovix::testing
