// Loading a Cargo workspace from disk: the files taken in, the crates, generated modules, cargo.

#include <gtest/gtest.h>

#include "rust_engine/load.hpp"
#include "rust_engine/project_model.hpp"
#include "support/temp_tree.hpp"

namespace kovix::testing {
namespace {

using rust_engine::FilePosition;
using rust_engine::LoadOptions;

rust_engine::LoadedWorkspace load(const TempTree& tree, const std::filesystem::path& root, bool use_cargo) {
  LoadOptions options;
  options.use_cargo = use_cargo;
  auto loaded = rust_engine::load_workspace(root, options);
  EXPECT_TRUE(loaded.ok()) << (loaded.ok() ? "" : loaded.error());
  if (!loaded.ok()) return {};
  return std::move(*loaded);
}

std::uint32_t offset_of(const rust_engine::Analysis& a, rust_engine::FileId file, std::string_view needle) {
  auto text = a.file_text(file);
  EXPECT_TRUE(text.has_value());
  auto at = text ? text->find(needle) : std::string::npos;
  EXPECT_NE(at, std::string::npos) << needle;
  return static_cast<std::uint32_t>(at);
}

TEST(LoadWorkspace, TakesRustFilesBelowTheRootButNotTargetOrGit) {
  TempTree tree;
  tree.write("Cargo.toml", "[package]\nname = \"app\"\n");
  tree.write("src/lib.rs", "mod util;\npub struct Config;\n");
  tree.write("src/util.rs", "pub fn helper() {}\n");
  tree.write("target/debug/build/out.rs", "fn generated() {}\n");
  tree.write(".git/hooks/x.rs", "fn hook() {}\n");
  tree.write(".kovix/build/counter.rs", "use super::*;\nfn make() -> Config { Config }\n");
  auto ws = load(tree, tree.root(), false);
  ASSERT_TRUE(ws.host);
  const auto& vfs = ws.host->vfs();
  EXPECT_TRUE(vfs.file_id(tree / "src/lib.rs"));
  EXPECT_TRUE(vfs.file_id(tree / "src/util.rs"));
  EXPECT_TRUE(vfs.file_id(tree / ".kovix/build/counter.rs"));
  EXPECT_FALSE(vfs.file_id(tree / "target/debug/build/out.rs"));
  EXPECT_FALSE(vfs.file_id(tree / ".git/hooks/x.rs"));
}

TEST(LoadWorkspace, AGeneratedModuleIsAChildOfTheCrateRoot) {
  TempTree tree;
  tree.write("Cargo.toml", "[package]\nname = \"app\"\n");
  tree.write("src/lib.rs", "pub struct Config;\n");
  tree.write(".kovix/build/ui/counter.rs", "use super::*;\nfn make() -> Config { Config }\n");
  auto ws = load(tree, tree.root(), false);
  ASSERT_TRUE(ws.host);
  auto a = ws.host->snapshot();
  auto gen = *ws.host->vfs().file_id(tree / ".kovix/build/ui/counter.rs");
  auto def = a.goto_definition(FilePosition{gen, offset_of(a, gen, "Config {") + 1});
  ASSERT_TRUE(def.ok() && def->has_value() && !(*def)->empty());
  EXPECT_EQ((**def)[0].file, *ws.host->vfs().file_id(tree / "src/lib.rs"));
  auto diagnostics = a.diagnostics(gen);
  ASSERT_TRUE(diagnostics.ok());
  EXPECT_TRUE(diagnostics->empty());
}

TEST(LoadWorkspace, AGeneratedModuleTheTreeIncludesStaysWhereTheTreePutsIt) {
  TempTree tree;
  tree.write("Cargo.toml", "[package]\nname = \"app\"\n");
  tree.write("src/lib.rs", "pub mod ui;\n");
  tree.write("src/ui.rs", "pub struct Theme;\n#[path = \"../.kovix/build/panel.rs\"]\npub mod panel;\n");
  tree.write(".kovix/build/panel.rs", "use super::*;\npub fn theme() -> Theme { Theme }\n");
  auto ws = load(tree, tree.root(), false);
  ASSERT_TRUE(ws.host);
  auto a = ws.host->snapshot();
  auto gen = *ws.host->vfs().file_id(tree / ".kovix/build/panel.rs");
  auto owner = a.db().owner(gen);
  ASSERT_TRUE(owner.has_value());
  const auto& map = *a.db().semantic().def_maps[owner->first];
  EXPECT_EQ(map.modules[owner->second].name, "panel");
  ASSERT_TRUE(map.modules[owner->second].parent.has_value());
  EXPECT_EQ(map.modules[*map.modules[owner->second].parent].name, "ui");
  auto def = a.goto_definition(FilePosition{gen, offset_of(a, gen, "Theme {") + 1});
  ASSERT_TRUE(def.ok() && def->has_value() && !(*def)->empty());
  EXPECT_EQ((**def)[0].file, *ws.host->vfs().file_id(tree / "src/ui.rs"));
}

TEST(LoadWorkspace, IncludeBringsAFileIntoItsModule) {
  TempTree tree;
  tree.write("Cargo.toml", "[package]\nname = \"app\"\n");
  tree.write("src/lib.rs", "pub struct Root;\nmod view { include!(\"../.kovix/build/view.rs\"); }\n");
  tree.write(".kovix/build/view.rs", "use super::*;\nfn f(r: Root) {}\n");
  auto ws = load(tree, tree.root(), false);
  ASSERT_TRUE(ws.host);
  auto a = ws.host->snapshot();
  auto gen = *ws.host->vfs().file_id(tree / ".kovix/build/view.rs");
  auto owner = a.db().owner(gen);
  ASSERT_TRUE(owner.has_value());
  EXPECT_EQ(a.db().semantic().def_maps[owner->first]->modules[owner->second].name, "view");
  auto def = a.goto_definition(FilePosition{gen, offset_of(a, gen, "Root)")});
  ASSERT_TRUE(def.ok() && def->has_value() && !(*def)->empty());
}

TEST(LoadWorkspace, FailsClearlyOnAMissingRoot) {
  TempTree tree;
  auto loaded = rust_engine::load_workspace(tree / "absent", LoadOptions{});
  ASSERT_FALSE(loaded.ok());
  EXPECT_NE(loaded.error().find("not a directory"), std::string::npos);
}

TEST(CargoMetadata, ReadsTargetsAndPathDependencies) {
  const char* json = R"({"packages":[{"name":"app","manifest_path":"/w/app/Cargo.toml",
    "targets":[{"name":"app","kind":["lib"],"src_path":"/w/app/src/lib.rs"},
               {"name":"app-cli","kind":["bin"],"src_path":"/w/app/src/main.rs"},
               {"name":"build-script-build","kind":["custom-build"],"src_path":"/w/app/build.rs"}],
    "dependencies":[{"name":"my-util","rename":null,"path":"/w/util","kind":null},
                    {"name":"serde","kind":null},
                    {"name":"helper","rename":"h2","path":"/w/helper","kind":"dev"}]}]})";
  auto packages = rust_engine::parse_cargo_metadata(json);
  ASSERT_TRUE(packages.ok()) << packages.error();
  ASSERT_EQ(packages->size(), 1u);
  const auto& p = (*packages)[0];
  ASSERT_EQ(p.targets.size(), 3u);
  EXPECT_EQ(p.targets[1].name, "app_cli");
  EXPECT_EQ(p.targets[2].kind, rust_engine::TargetKind::kBuildScript);
  ASSERT_EQ(p.dependencies.size(), 2u) << "only path dependencies are kept";
  EXPECT_EQ(p.dependencies[0].name, "my_util");
  EXPECT_EQ(p.dependencies[1].name, "h2");
  EXPECT_EQ(p.dependencies[1].kind, rust_engine::DependencyKind::kDev);
  EXPECT_FALSE(rust_engine::parse_cargo_metadata("not json").ok());
}

TEST(CargoMetadata, LoadsPathDependenciesAsFurtherCrates) {
  if (!rust_engine::find_program("cargo")) GTEST_SKIP() << "cargo is not on PATH";
  TempTree tree;
  tree.write("app/Cargo.toml",
             "[package]\nname = \"app\"\nversion = \"0.1.0\"\nedition = \"2021\"\n\n[dependencies]\n"
             "helper-lib = { path = \"../helper\" }\n");
  tree.write("app/src/lib.rs", "pub fn run() { helper_lib::assist(); }\n");
  tree.write("helper/Cargo.toml", "[package]\nname = \"helper-lib\"\nversion = \"0.1.0\"\nedition = \"2021\"\n");
  tree.write("helper/src/lib.rs", "pub fn assist() {}\n");
  auto ws = load(tree, tree / "app", true);
  ASSERT_TRUE(ws.host);
  EXPECT_TRUE(ws.notes.empty()) << ws.notes.front();
  auto a = ws.host->snapshot();
  auto app = *ws.host->vfs().file_id(tree / "app/src/lib.rs");
  auto def = a.goto_definition(FilePosition{app, offset_of(a, app, "assist")});
  ASSERT_TRUE(def.ok() && def->has_value() && !(*def)->empty());
  EXPECT_EQ((**def)[0].file, *ws.host->vfs().file_id(tree / "helper/src/lib.rs"));
  ASSERT_EQ(ws.model.packages.size(), 2u);
  EXPECT_TRUE(ws.model.packages[0].workspace_member) << ws.model.packages[0].name;
  EXPECT_FALSE(ws.model.packages[1].workspace_member) << ws.model.packages[1].name;
}

TEST(CargoMetadata, ABrokenManifestFallsBackToOneCrateWithANote) {
  if (!rust_engine::find_program("cargo")) GTEST_SKIP() << "cargo is not on PATH";
  TempTree tree;
  tree.write("Cargo.toml", "this is not toml [");
  tree.write("src/lib.rs", "pub fn f() { g(); }\nfn g() {}\n");
  auto ws = load(tree, tree.root(), true);
  ASSERT_TRUE(ws.host);
  ASSERT_FALSE(ws.notes.empty());
  EXPECT_NE(ws.notes.front().find("cargo metadata"), std::string::npos);
  auto a = ws.host->snapshot();
  auto lib = *ws.host->vfs().file_id(tree / "src/lib.rs");
  auto def = a.goto_definition(FilePosition{lib, 13});
  ASSERT_TRUE(def.ok() && def->has_value());
}

}  // namespace
}  // namespace kovix::testing
