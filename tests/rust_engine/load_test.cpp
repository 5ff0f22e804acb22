// Loading a Cargo workspace from disk: the files taken in, the crates, generated modules, cargo.

#include "rust_engine/project/load.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "disk_fixture.hpp"
#include "rust_engine/project/project_model.hpp"
#include "support/paths.hpp"
#include "support/temp_tree.hpp"

namespace kovix::testing {
namespace {

using rust_engine::FilePosition;
using rust_engine::LoadOptions;

// Sets only use_cargo on otherwise default LoadOptions and returns what load_or_fail yields for
// root; the tests pass use_cargo false to keep cargo out and see only what the directory walk and
// the module tree produce.
rust_engine::LoadedWorkspace load(const TempTree& tree, const std::filesystem::path& root, bool use_cargo) {
  LoadOptions options;
  options.use_cargo = use_cargo;
  return load_or_fail(root, options);
}

// The .kovix/build directory is hidden like .git, yet its files must be loaded while those under
// target and .git are not, even though all three hold .rs files.
TEST(LoadWorkspace, TakesRustFilesBelowTheRootButNotTargetOrGit) {
  TempTree tree;
  tree.write("Cargo.toml", "[package]\nname = \"app\"\n");
  tree.write("src/lib.rs", "mod util;\npub struct Config;\n");
  tree.write("src/util.rs", "pub fn helper() {}\n");
  tree.write("target/debug/build/out.rs", "fn generated() {}\n");
  tree.write(".git/hooks/x.rs", "fn hook() {}\n");
  tree.write(".kovix/build/counter.rs", "use super::*;\nfn make() -> Config { Config }\n");
  // With use_cargo false no cargo process runs, so which files have an id depends on the loader's
  // own walk below the root.
  auto ws = load(tree, tree.root(), false);
  ASSERT_TRUE(ws.host);
  const auto& vfs = ws.host->vfs();
  EXPECT_TRUE(vfs.file_id(tree / "src/lib.rs"));
  EXPECT_TRUE(vfs.file_id(tree / "src/util.rs"));
  EXPECT_TRUE(vfs.file_id(tree / ".kovix/build/counter.rs"));
  // A file id is absent here, not merely empty: target is skipped by the walk, so no id is ever
  // assigned.
  EXPECT_FALSE(vfs.file_id(tree / "target/debug/build/out.rs"));
  EXPECT_FALSE(vfs.file_id(tree / ".git/hooks/x.rs"));
}

// Directories that cargo fills (a vendored package, a registry package unpacked below the root) are
// read only once cargo's model says whose they are: here none is a library package, so their files
// are loaded with the workspace as every other file below the root.
TEST(LoadWorkspace, FilesInDirectoriesCargoFillsAreLoadedWhenTheModelHasNoLibraryThere) {
  TempTree tree;
  tree.write("Cargo.toml", "[package]\nname = \"app\"\n");
  tree.write("src/lib.rs", "pub fn run() {}\n");
  tree.write("vendor/a/.cargo-checksum.json", "{\"files\":{}}");
  tree.write("vendor/a/src/lib.rs", "pub fn vendored() {}\n");
  tree.write("home/registry/src/b-1.0/.cargo-ok", "ok");
  tree.write("home/registry/src/b-1.0/src/deep/x.rs", "pub fn unpacked() {}\n");
  auto ws = load(tree, tree.root(), false);
  ASSERT_TRUE(ws.host);
  // The streamed message is evaluated only when the expectation fails, that is when notes is
  // non-empty, so front() is never reached on an empty vector; the same holds in the later tests
  // that stream notes.front().
  EXPECT_TRUE(ws.notes.empty()) << ws.notes.front();
  auto a = ws.host->snapshot();
  // Each pair holds two const char pointers; the loop checks that the file got an id and also that
  // its loaded text matches what was written, byte for byte.
  for (auto [file, text] : {std::pair{"vendor/a/src/lib.rs", "pub fn vendored() {}\n"},
                            std::pair{"home/registry/src/b-1.0/src/deep/x.rs", "pub fn unpacked() {}\n"},
                            std::pair{"src/lib.rs", "pub fn run() {}\n"}}) {
    auto id = ws.host->vfs().file_id(tree / file);
    ASSERT_TRUE(id) << file;
    // file_text yields an optional string, so the expected text is wrapped in an optional for the
    // comparison.
    EXPECT_EQ(a.file_text(*id), std::optional<std::string>(text)) << file;
  }
}

// No mod declaration names counter.rs, yet it must become a child of the crate root, or use
// super::* would not reach Config.
TEST(LoadWorkspace, AGeneratedModuleIsAChildOfTheCrateRoot) {
  TempTree tree;
  tree.write("Cargo.toml", "[package]\nname = \"app\"\n");
  tree.write("src/lib.rs", "pub struct Config;\n");
  tree.write(".kovix/build/ui/counter.rs", "use super::*;\nfn make() -> Config { Config }\n");
  auto ws = load(tree, tree.root(), false);
  ASSERT_TRUE(ws.host);
  auto a = ws.host->snapshot();
  auto gen = *ws.host->vfs().file_id(tree / ".kovix/build/ui/counter.rs");
  // The text "Config {" first matches the return type in "-> Config { Config }"; adding one puts
  // the position inside that name rather than on its first character.
  auto def = a.goto_definition(FilePosition{gen, offset_of(a, gen, "Config {") + 1});
  // The result must hold a value, that value must be present, and the list of targets must be
  // non-empty, before element 0 can be read.
  ASSERT_TRUE(def.ok() && def->has_value() && !(*def)->empty());
  EXPECT_EQ((**def)[0].file, *ws.host->vfs().file_id(tree / "src/lib.rs"));
  // An empty diagnostic list shows that super::* and Config both resolve from the generated
  // module.
  auto diagnostics = a.diagnostics(gen);
  ASSERT_TRUE(diagnostics.ok());
  EXPECT_TRUE(diagnostics->empty());
}

// Here src/ui.rs includes the generated file through a path attribute, so it must stay the panel
// module under ui and not be made a second child of the crate root.
TEST(LoadWorkspace, AGeneratedModuleTheTreeIncludesStaysWhereTheTreePutsIt) {
  TempTree tree;
  tree.write("Cargo.toml", "[package]\nname = \"app\"\n");
  tree.write("src/lib.rs", "pub mod ui;\n");
  // The path is taken relative to src/, the directory of ui.rs, so "../.kovix/build/panel.rs"
  // names the file written on the next line.
  tree.write("src/ui.rs", "pub struct Theme;\n#[path = \"../.kovix/build/panel.rs\"]\npub mod panel;\n");
  tree.write(".kovix/build/panel.rs", "use super::*;\npub fn theme() -> Theme { Theme }\n");
  auto ws = load(tree, tree.root(), false);
  ASSERT_TRUE(ws.host);
  auto a = ws.host->snapshot();
  auto gen = *ws.host->vfs().file_id(tree / ".kovix/build/panel.rs");
  // owner gives a pair: first indexes def_maps, second indexes that map's modules.
  auto owner = a.db().owner(gen);
  ASSERT_TRUE(owner.has_value());
  const auto& map = *a.db().semantic().def_maps[owner->first];
  EXPECT_EQ(map.modules[owner->second].name, "panel");
  ASSERT_TRUE(map.modules[owner->second].parent.has_value());
  // The parent's name being "ui" proves the tree's placement won over the crate-root default.
  EXPECT_EQ(map.modules[*map.modules[owner->second].parent].name, "ui");
  auto def = a.goto_definition(FilePosition{gen, offset_of(a, gen, "Theme {") + 1});
  ASSERT_TRUE(def.ok() && def->has_value() && !(*def)->empty());
  // Theme is declared in ui.rs, so super here must mean ui for the definition to land in
  // src/ui.rs.
  EXPECT_EQ((**def)[0].file, *ws.host->vfs().file_id(tree / "src/ui.rs"));
}

// include! pastes the generated file into the inline module view, so its owner is view and
// super::* reaches Root at the crate root.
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
  // No offset is added here; the position is the start of "Root" in the parameter type.
  auto def = a.goto_definition(FilePosition{gen, offset_of(a, gen, "Root)")});
  ASSERT_TRUE(def.ok() && def->has_value() && !(*def)->empty());
}

// The directory "absent" is never created, so the load must fail with an error that says it is not
// a directory.
TEST(LoadWorkspace, FailsClearlyOnAMissingRoot) {
  TempTree tree;
  auto loaded = rust_engine::load_workspace(tree / "absent", LoadOptions{});
  ASSERT_FALSE(loaded.ok());
  EXPECT_NE(loaded.error().find("not a directory"), std::string::npos);
}

// Hand-written metadata without a resolve section: target names get hyphens turned to underscores,
// custom-build becomes a build script, and a dependency without a path is dropped.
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
  // A rename replaces the dependency's name, so "helper" appears as h2, keeping its dev kind.
  EXPECT_EQ(p.dependencies[1].name, "h2");
  EXPECT_EQ(p.dependencies[1].kind, rust_engine::DependencyKind::kDev);
  // Text that is not JSON gives an error, not an empty package list.
  EXPECT_FALSE(rust_engine::parse_cargo_metadata("not json").ok());
}

// With a resolve section, dependencies come from the resolve nodes: one entry for each dep kind,
// the path being the directory of the target package's manifest, and the name as the resolve gives
// it.
TEST(CargoMetadata, TheResolveGivesEveryDependencyItsKindsAndEachPackageItsFeatures) {
  const char* json = R"json({"workspace_members":["app 0.1.0 (path+file:///w/app)"],
    "packages":[
      {"name":"app","id":"app 0.1.0 (path+file:///w/app)","source":null,"manifest_path":"/w/app/Cargo.toml",
       "edition":"2021","features":{},
       "targets":[{"name":"app","kind":["lib"],"src_path":"/w/app/src/lib.rs","edition":"2021"}],
       "dependencies":[]},
      {"name":"serde-json","id":"sj","source":"registry+https://github.com/rust-lang/crates.io-index",
       "manifest_path":"/reg/serde_json-1.0.0/Cargo.toml","edition":"2018",
       "features":{"default":["std"],"std":[]},
       "targets":[{"name":"serde_json","kind":["lib"],"src_path":"/reg/serde_json-1.0.0/src/lib.rs"},
                  {"name":"bench","kind":["bench"],"src_path":"/reg/serde_json-1.0.0/benches/b.rs"}],
       "dependencies":[]},
      {"name":"cc","id":"cc","source":"git+https://example.org/cc#abc","manifest_path":"/git/cc/Cargo.toml",
       "targets":[{"name":"cc","kind":["lib"],"src_path":"/git/cc/src/lib.rs"}],"dependencies":[]}],
    "resolve":{"root":null,"nodes":[
      {"id":"app 0.1.0 (path+file:///w/app)","features":[],
       "deps":[{"name":"serde_json","pkg":"sj","dep_kinds":[{"kind":null,"target":null},{"kind":"dev","target":null}]},
               {"name":"cc","pkg":"cc","dep_kinds":[{"kind":"build","target":null}]},
               {"name":"gone","pkg":"not-listed","dep_kinds":[{"kind":null}]}]},
      {"id":"sj","features":["std","default","arbitrary_precision"],"deps":[]}]}})json";
  auto packages = rust_engine::parse_cargo_metadata(json);
  ASSERT_TRUE(packages.ok()) << packages.error();
  ASSERT_EQ(packages->size(), 3u);
  const auto& app = (*packages)[0];
  const auto& sj = (*packages)[1];
  EXPECT_TRUE(app.workspace_member);
  // A path package that is a workspace member is not a library, while the registry and git
  // packages below are.
  EXPECT_FALSE(app.library);
  EXPECT_FALSE(sj.workspace_member);
  EXPECT_TRUE(sj.library) << "a registry package";
  EXPECT_TRUE((*packages)[2].library) << "a git package";
  // The features come from sj's resolve node, including arbitrary_precision, which the package's
  // own feature table does not list, and are sorted.
  EXPECT_EQ(sj.features, (std::vector<std::string>{"arbitrary_precision", "default", "std"})) << "sorted";
  EXPECT_EQ(sj.targets[0].edition, "2018") << "a target without its own edition takes its package's";
  using K = rust_engine::DependencyKind;
  // serde_json appears twice, once normal and once dev, matching its two dep_kinds; "gone" points
  // at an id no package has, so it is left out.
  std::vector<rust_engine::PackageDependency> expected{{"serde_json", "/reg/serde_json-1.0.0", K::kNormal},
                                                       {"serde_json", "/reg/serde_json-1.0.0", K::kDev},
                                                       {"cc", "/git/cc", K::kBuild}};
  EXPECT_EQ(app.dependencies, expected) << "one entry per kind; a package cargo did not list is left out";
}

// With no resolve, default is expanded through the feature table: default gives std and fast, std
// gives alloc; "serde?/std" and "dep:log" add no feature, and unused stays off.
TEST(CargoMetadata, WithoutAResolveAPackageHasItsDefaultFeatures) {
  const char* json = R"({"packages":[{"name":"lib","manifest_path":"/w/lib/Cargo.toml","targets":[],
    "features":{"default":["std","serde?/std","dep:log","fast"],"std":["alloc"],"alloc":[],"fast":[],
                "unused":["std"]}}]})";
  auto packages = rust_engine::parse_cargo_metadata(json);
  ASSERT_TRUE(packages.ok()) << packages.error();
  // Traced: default, std, fast, alloc, sorted to alloc, default, fast, std.
  EXPECT_EQ((*packages)[0].features, (std::vector<std::string>{"alloc", "default", "fast", "std"}));
}

// missing_packages reads cargo's error text and returns the packages it could not find or fetch.
TEST(CargoMetadata, NamesThePackagesCargoCouldNotFindOffline) {
  struct Case {
    const char* name;
    const char* errors;
    std::vector<std::string> missing;
  };
  const Case cases[] = {
      {"not in the source",
       "error: no matching package named `serde_json` found\nlocation searched: registry `crates-io`\n"
       "required by package `app v0.1.0`\n",
       {"serde_json"}},
      {"two, one twice",
       "error: no matching package named `a` found\nerror: no matching package named `b` found\n"
       "error: no matching package named `a` found\n",
       {"a", "b"}},
      {"not downloaded", "error: failed to download `regex v1.7.1`\n", {"regex"}},
      {"another failure", "error: failed to parse manifest at `/w/Cargo.toml`\n", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(rust_engine::missing_packages(c.errors), c.missing) << c.name;
}

// Cargo must be on PATH; without it the test is skipped, not failed.
TEST(CargoMetadata, LoadsPathDependenciesAsFurtherCrates) {
  if (!rust_engine::find_program("cargo")) GTEST_SKIP() << "cargo is not on PATH";
  TempTree tree;
  tree.write("app/Cargo.toml",
             "[package]\nname = \"app\"\nversion = \"0.1.0\"\nedition = \"2021\"\n\n[dependencies]\n"
             "helper-lib = { path = \"../helper\" }\n");
  tree.write("app/src/lib.rs", "pub fn run() { helper_lib::assist(); }\n");
  tree.write("helper/Cargo.toml",
             "[package]\nname = \"helper-lib\"\nversion = \"0.1.0\"\nedition = \"2021\"\n");
  tree.write("helper/src/lib.rs", "pub fn assist() {}\n");
  // The root is app, and helper lies outside it; only cargo's metadata brings helper in as a
  // second crate.
  auto ws = load(tree, tree / "app", true);
  ASSERT_TRUE(ws.host);
  EXPECT_TRUE(ws.notes.empty()) << ws.notes.front();
  auto a = ws.host->snapshot();
  auto app = *ws.host->vfs().file_id(tree / "app/src/lib.rs");
  // The package name helper-lib is reached in code as helper_lib, so the call must resolve across
  // crates into helper's lib.rs.
  auto def = a.goto_definition(FilePosition{app, offset_of(a, app, "assist")});
  ASSERT_TRUE(def.ok() && def->has_value() && !(*def)->empty());
  EXPECT_EQ((**def)[0].file, *ws.host->vfs().file_id(tree / "helper/src/lib.rs"));
  // The workspace member comes first and the path dependency second.
  ASSERT_EQ(ws.model.packages.size(), 2u);
  EXPECT_TRUE(ws.model.packages[0].workspace_member) << ws.model.packages[0].name;
  EXPECT_FALSE(ws.model.packages[1].workspace_member) << ws.model.packages[1].name;
}

// A manifest cargo cannot read must still give a host: one crate built from the directory, plus a
// note that names cargo metadata.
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
  // Offset 13 in "pub fn f() { g(); }" is the g of the call: 12 characters precede it.
  auto def = a.goto_definition(FilePosition{lib, 13});
  // Only success and presence are checked here, not that a target was found.
  ASSERT_TRUE(def.ok() && def->has_value());
}

// Cargo resolves the registry dependency from the project's vendored directory source (and its
// Cargo.lock): a library crate whose items resolve, hover and complete from the project's code.
TEST(CargoMetadata, ARegistryDependencyFromADirectorySourceIsALibraryCrateWithItsFeatures) {
  if (!rust_engine::find_program("cargo")) GTEST_SKIP() << "cargo is not on PATH";
  TempTree tree;
  std::filesystem::copy(fixture("vendored_project"), tree.root(), std::filesystem::copy_options::recursive);
  LoadOptions options;
  // An empty candidate list means no standard library is found, which is why the only note
  // expected starts with "no standard library sources".
  options.library_candidates = std::vector<std::filesystem::path>{};
  auto ws = load_or_fail(tree.root(), options);
  ASSERT_TRUE(ws.host);
  // finish_fill precedes the snapshot so the dependency's files, read behind the load, are part of
  // it.
  ws.host->finish_fill();
  EXPECT_TRUE(ws.notes.size() == 1 && ws.notes[0].starts_with("no standard library sources"))
      << ::testing::PrintToString(ws.notes);
  auto a = ws.host->snapshot();
  const auto& graph = *a.db().semantic().graph;
  const rust_engine::CrateData* dep = nullptr;
  for (const auto& c : graph.crates) {
    if (c.name == "serde_json") dep = &c;
  }
  ASSERT_NE(dep, nullptr);
  EXPECT_TRUE(dep->library);
  // The edition comes from the vendored package, not from the project.
  EXPECT_EQ(dep->edition, "2018");
  EXPECT_EQ(dep->features, (std::vector<std::string>{"default", "preserve_order", "std"}));
  // Crate 0 is the project's own crate, which is not a library.
  EXPECT_FALSE(graph.crates[0].library) << graph.crates[0].name;

  auto lib = *ws.host->vfs().file_id(tree / "src/lib.rs");
  struct Case {
    const char* at;
    const char* file;
  };
  // Each case is text in src/lib.rs and the vendored file where its definition must be found.
  for (const Case& c :
       {Case{"Value;", "vendor/serde_json/src/value.rs"}, Case{"from_str(", "vendor/serde_json/src/lib.rs"},
        Case{"new()", "vendor/serde_json/src/map.rs"}, Case{"Null;", "vendor/serde_json/src/value.rs"},
        Case{"is_null()", "vendor/serde_json/src/value.rs"}}) {
    auto def = a.goto_definition(FilePosition{lib, offset_of(a, lib, c.at)});
    ASSERT_TRUE(def.ok() && def->has_value() && !(*def)->empty()) << c.at;
    EXPECT_EQ(ws.host->vfs().path((**def)[0].file), tree / c.file) << c.at;
  }
  // One past the start lands inside Value in "Value::Null"; the hover gives the declaration in a
  // code block, a rule, then the doc text.
  auto hover = a.hover(FilePosition{lib, offset_of(a, lib, "Value::Null") + 1});
  ASSERT_TRUE(hover.ok() && hover->has_value());
  EXPECT_EQ((*hover)->markup,
            "```rust\npub enum Value\n```\n\n---\n\nAny JSON value: null, a boolean, a number, a string, an "
            "array or "
            "an object.");
  // Places the cursor just after the given text, collects each item's lookup and sorts them; a
  // failed completion request yields an empty list.
  auto labels = [&](std::string_view after) {
    std::vector<std::string> out;
    auto items =
        a.completions(FilePosition{lib, offset_of(a, lib, after) + static_cast<std::uint32_t>(after.size())});
    if (items.ok()) {
      for (const auto& item : *items) out.push_back(item.lookup);
    }
    std::sort(out.begin(), out.end());
    return out;
  };
  EXPECT_EQ(labels("v."), (std::vector<std::string>{"as_str", "is_null"}));
  EXPECT_EQ(labels("    serde_json::"),
            (std::vector<std::string>{"Map", "Value", "from_slice", "from_str", "to_string", "value"}))
      << "the feature-gated functions are there, the one a macro writes too: `std` is on by default";
}

// A dependency's files are read behind the load, only as far as its module tree reaches, and what
// is wrong in them is no diagnostic of the workspace's.
TEST(CargoMetadata, ADependencyIsReadBehindTheLoadAsFarAsItsModulesReachAndGetsNoDiagnostics) {
  if (!rust_engine::find_program("cargo")) GTEST_SKIP() << "cargo is not on PATH";
  TempTree tree;
  std::filesystem::copy(fixture("vendored_project"), tree.root(), std::filesystem::copy_options::recursive);
  // The same broken text goes into a dependency file and into a new workspace module, so only
  // ownership differs between the two.
  const std::string broken = "\nfn broken( {\n";
  tree.write("vendor/serde_json/src/map.rs",
             read_text_file(tree / "vendor/serde_json/src/map.rs").value() + broken);
  tree.write("src/broken.rs", broken);
  tree.write("src/lib.rs", read_text_file(tree / "src/lib.rs").value() + "mod broken;\n");
  LoadOptions options;
  options.library_candidates = std::vector<std::filesystem::path>{};
  std::vector<std::string> log;
  options.logger = [&log](std::string_view line) { log.emplace_back(line); };
  auto ws = load_or_fail(tree.root(), options);
  ASSERT_TRUE(ws.host);
  ws.host->finish_fill();
  auto a = ws.host->snapshot();
  struct Case {
    const char* file;
    bool read;
  };
  // unused.rs is reached by no mod declaration and tests/api.rs is a test target, so neither
  // should be read.
  const Case cases[] = {
      {"vendor/serde_json/src/lib.rs", true},    {"vendor/serde_json/src/value.rs", true},
      {"vendor/serde_json/src/map.rs", true},    {"vendor/serde_json/src/unused.rs", false},
      {"vendor/serde_json/tests/api.rs", false},
  };
  for (const Case& c : cases) {
    auto id = ws.host->vfs().file_id(tree / c.file);
    // A file counts as read only if it has an id and the snapshot holds its text.
    EXPECT_EQ(id && a.file_text(*id).has_value(), c.read) << c.file;
  }
  for (const auto& crate : a.db().semantic().graph->crates)
    EXPECT_NE(crate.name, "api") << "a test of the dependency";
  // Three files are the ones marked read above: lib.rs, value.rs and map.rs.
  EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& l) {
    return l.starts_with("rust engine: library crates read behind the workspace: 3 files");
  })) << ::testing::PrintToString(log);

  auto diagnostics = [&](const char* file) {
    auto found = a.diagnostics(*ws.host->vfs().file_id(tree / file));
    // A failed diagnostics query counts as zero.
    return found.ok() ? found->size() : 0u;
  };
  EXPECT_EQ(diagnostics("vendor/serde_json/src/map.rs"), 0u);
  EXPECT_NE(diagnostics("src/broken.rs"), 0u) << "the same text in the workspace";
}

// An unpublished registry dependency cannot resolve offline, so loading falls back to the path
// dependencies and leaves one note naming the missing package.
TEST(CargoMetadata, ADependencyMissingOfflineFallsBackToThePathDependenciesWithANoteNamingIt) {
  if (!rust_engine::find_program("cargo")) GTEST_SKIP() << "cargo is not on PATH";
  TempTree tree;
  tree.write("app/Cargo.toml",
             "[package]\nname = \"app\"\nversion = \"0.1.0\"\nedition = \"2021\"\n\n[dependencies]\n"
             "helper = { path = \"../helper\" }\nkovix-surely-not-published = \"9.9\"\n");
  // crates-io is replaced by a directory source, so cargo looks for the registry package in
  // ../vendor, relative to app/.cargo.
  tree.write("app/.cargo/config.toml",
             "[source.crates-io]\nreplace-with = \"empty\"\n[source.empty]\ndirectory = \"../vendor\"\n");
  // The vendor directory exists but is empty, so the source is valid yet holds no package.
  tree.mkdir("vendor");
  tree.write("app/src/lib.rs", "pub fn run() { helper::assist(); }\n");
  tree.write("helper/Cargo.toml", "[package]\nname = \"helper\"\nversion = \"0.1.0\"\n");
  tree.write("helper/src/lib.rs", "pub fn assist() {}\n");
  auto ws = load(tree, tree / "app", true);
  ASSERT_TRUE(ws.host);
  ASSERT_EQ(ws.notes.size(), 1u);
  EXPECT_NE(ws.notes[0].find("kovix-surely-not-published"), std::string::npos) << ws.notes[0];
  auto a = ws.host->snapshot();
  auto app = *ws.host->vfs().file_id(tree / "app/src/lib.rs");
  auto def = a.goto_definition(FilePosition{app, offset_of(a, app, "assist")});
  ASSERT_TRUE(def.ok() && def->has_value() && !(*def)->empty());
  // helper still resolves: the fallback keeps path dependencies as crates.
  EXPECT_EQ((**def)[0].file, *ws.host->vfs().file_id(tree / "helper/src/lib.rs"));
}

}  // namespace
}  // namespace kovix::testing
