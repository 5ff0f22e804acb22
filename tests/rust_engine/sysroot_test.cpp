// The standard library: where its sources are found, its crates read behind the load, and the
// names its preludes give every crate. A small library fixture stands in for the real one.

#include "rust_engine/project/sysroot.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <mutex>

#include "disk_fixture.hpp"
#include "rust_engine/project/load.hpp"
#include "support/temp_tree.hpp"

namespace kovix::testing {
namespace {

using rust_engine::FilePosition;
using rust_engine::LoadOptions;

std::filesystem::path library_fixture() { return (fixture("sysroot") / "library").lexically_normal(); }

rust_engine::LoadedWorkspace load(const std::filesystem::path& root,
                                  std::vector<std::filesystem::path> candidates,
                                  std::vector<std::string>* log = nullptr) {
  LoadOptions options;
  options.use_cargo = false;
  options.library_candidates = std::move(candidates);
  options.library_behind = false;
  if (log) options.logger = [log](std::string_view line) { log->emplace_back(line); };
  return load_or_fail(root, options);
}

// Where definition at `needle` in `file` leads: the path relative to the library, or "".
std::string defined_in(rust_engine::LoadedWorkspace& ws, const std::filesystem::path& file,
                       std::string_view needle) {
  auto a = ws.host->snapshot();
  auto id = ws.host->vfs().file_id(file);
  if (!id) return "no file";
  auto def = a.goto_definition(FilePosition{*id, offset_of(a, *id, needle)});
  if (!def.ok() || !def->has_value() || (*def)->empty()) return "";
  auto path = ws.host->vfs().path((**def)[0].file);
  auto relative = path.lexically_relative(library_fixture());
  return relative.empty() || relative.string().starts_with("..") ? path.string() : relative.string();
}

TEST(LibrarySources, TheFirstPlaceHoldingCoreAllocAndStdWins) {
  TempTree tree;
  for (const char* crate : {"core", "alloc"}) tree.write(std::string("partial/") + crate + "/src/lib.rs", "");
  for (const char* crate : {"core", "alloc", "std"}) {
    tree.write(std::string("first/") + crate + "/src/lib.rs", "");
    tree.write(std::string("second/") + crate + "/src/lib.rs", "");
  }
  struct Case {
    const char* name;
    std::vector<std::string> candidates;
    std::optional<std::string> found;
  };
  const Case cases[] = {
      {"the first complete one", {"first", "second"}, "first"},
      {"a place without std is passed over", {"partial", "second"}, "second"},
      {"a missing place is passed over", {"absent", "first"}, "first"},
      {"none complete", {"partial", "absent"}, std::nullopt},
      {"no place at all", {}, std::nullopt},
  };
  for (const Case& c : cases) {
    std::vector<std::filesystem::path> paths;
    for (const auto& p : c.candidates) paths.push_back(tree / p);
    auto found = rust_engine::find_library_sources(paths);
    ASSERT_EQ(found.has_value(), c.found.has_value()) << c.name;
    if (found) EXPECT_EQ(*found, tree / *c.found) << c.name;
  }
}

TEST(LibrarySources, RustcsSysrootIsLookedInBeforeDebiansPlace) {
  auto candidates = rust_engine::library_source_candidates(std::nullopt, std::chrono::milliseconds(1000));
  ASSERT_FALSE(candidates.empty());
  EXPECT_EQ(candidates.back(), std::filesystem::path(rust_engine::kDebianLibrarySources));
  auto rustc = rust_engine::find_program("rustc");
  if (!rustc) GTEST_SKIP() << "rustc is not on PATH";
  auto with_rustc = rust_engine::library_source_candidates(rustc, std::chrono::milliseconds(5000));
  ASSERT_EQ(with_rustc.size(), candidates.size() + 1);
  EXPECT_TRUE(with_rustc[with_rustc.size() - 2].string().ends_with("lib/rustlib/src/rust/library"));
}

// Names of a crate that go through the standard library, and where their definitions are.
constexpr char kThroughLibrary[] =
    "use std::string::String as Text;\n"
    "pub fn run(o: Option<u8>) -> Result<Vec<u8>, Text> {\n"
    "    let v: Vec<u8> = vec![1];\n"
    "    v.len();\n"
    "    let n = Some(2);\n"
    "    let c = core::clone::Clone::clone(&n);\n"
    "    Ok(v)\n"
    "}\n"
    "pub fn map() { let m = std::collections::HashMap::<u8, u8>::new(); }\n";
struct DefinedIn {
  const char* at;
  const char* file;
};
const DefinedIn kThroughLibraryCases[] = {
    {"Option<u8>", "core/src/option.rs"}, {"Result<", "core/src/result.rs"},
    {"Vec<u8>,", "alloc/src/vec/mod.rs"}, {"vec!", "alloc/src/lib.rs"},
    {"Some(2)", "core/src/option.rs"},    {"Ok(v)", "core/src/result.rs"},
    {"String as", "alloc/src/string.rs"}, {"Clone::clone(", "core/src/clone.rs"},
    {"clone(&n)", "core/src/clone.rs"},   {"HashMap::<", "std/src/collections.rs"},
    {"new();", "std/src/collections.rs"},
};

// A workspace of `tree` whose library only questions read (no fill behind the load), each within
// `budget`.
rust_engine::LoadedWorkspace load_without_fill(const TempTree& tree, std::chrono::milliseconds budget) {
  LoadOptions options;
  options.use_cargo = false;
  options.library_candidates = {library_fixture()};
  options.library_fill = false;
  options.on_the_spot_budget = budget;
  return load_or_fail(tree.root(), options);
}

// The lookups completion offers right after `needle` in `file`.
std::vector<std::string> completed_after(rust_engine::LoadedWorkspace& ws, const std::filesystem::path& file,
                                         std::string_view needle) {
  auto a = ws.host->snapshot();
  auto id = *ws.host->vfs().file_id(file);
  auto items =
      a.completions(FilePosition{id, offset_of(a, id, needle) + static_cast<std::uint32_t>(needle.size())});
  std::vector<std::string> out;
  if (items.ok()) {
    for (const auto& item : *items) out.push_back(item.lookup);
  }
  return out;
}

TEST(Sysroot, PreludeNamesAndLibraryPathsResolveIntoTheLibrarySources) {
  TempTree tree;
  tree.write("Cargo.toml", "[package]\nname = \"app\"\n");
  tree.write("src/lib.rs", kThroughLibrary);
  auto ws = load(tree.root(), {library_fixture()});
  ASSERT_TRUE(ws.host);
  EXPECT_TRUE(ws.notes.empty()) << ws.notes.front();
  EXPECT_EQ(ws.library, library_fixture());
  for (const DefinedIn& c : kThroughLibraryCases)
    EXPECT_EQ(defined_in(ws, tree / "src/lib.rs", c.at), c.file) << c.at;
}

// Another crate's private fields are not offered after a dot; its public items and the methods of
// its trait impls are.
TEST(Sysroot, CompletionLeavesOutALibraryTypesPrivateFields) {
  TempTree tree;
  tree.write("Cargo.toml", "[package]\nname = \"app\"\n");
  tree.write("src/lib.rs",
             "pub struct Mine { secret: u8 }\n"
             "pub fn f(it: std::vec::IntoIter<u8>, m: Mine) { it.next(); m.secret; }\n");
  auto ws = load(tree.root(), {library_fixture()});
  ASSERT_TRUE(ws.host);
  std::vector<std::string> of_library = completed_after(ws, tree / "src/lib.rs", "it.");
  EXPECT_NE(std::find(of_library.begin(), of_library.end(), "next"), of_library.end())
      << "a trait impl's method";
  EXPECT_EQ(std::find(of_library.begin(), of_library.end(), "first"), of_library.end())
      << "IntoIter's private field";
  std::vector<std::string> own = completed_after(ws, tree / "src/lib.rs", "m.");
  EXPECT_NE(std::find(own.begin(), own.end(), "secret"), own.end()) << "the crate's own private field";
}

// The fill behind the load never starts here: every library file a question needs, it reads itself.
TEST(Sysroot, AQuestionReadsTheLibraryModulesItReachesOnTheSpot) {
  TempTree tree;
  tree.write("Cargo.toml", "[package]\nname = \"app\"\n");
  tree.write("src/lib.rs", kThroughLibrary);
  auto ws = load_without_fill(tree, std::chrono::minutes(1));
  ASSERT_TRUE(ws.host);
  auto is_read = [&](const char* file) {
    auto id = ws.host->vfs().file_id(library_fixture() / file);
    return id && ws.host->snapshot().file_text(*id).has_value();
  };
  // What the prelude's names lead to is read with the workspace; what only a path reaches waits.
  for (const char* file : {"core/src/lib.rs", "core/src/option.rs", "alloc/src/vec/mod.rs"})
    EXPECT_TRUE(is_read(file)) << file << " is not read with the workspace";
  for (const char* file : {"std/src/collections.rs", "core/src/slice/mod.rs", "core/src/fmt.rs"})
    EXPECT_FALSE(is_read(file)) << file << " is read before any question";

  EXPECT_EQ(defined_in(ws, tree / "src/lib.rs", "HashMap::<"), "std/src/collections.rs");
  EXPECT_TRUE(is_read("std/src/collections.rs")) << "the host keeps what the question read";
  EXPECT_FALSE(is_read("core/src/slice/mod.rs")) << "no question reached it yet";
  EXPECT_FALSE(is_read("core/src/fmt.rs")) << "the path to HashMap does not go through it";

  std::vector<std::string> labels = completed_after(ws, tree / "src/lib.rs", "v.");
  for (const char* method : {"len", "push", "first", "into_iter"})
    EXPECT_NE(std::find(labels.begin(), labels.end(), method), labels.end()) << method;

  for (const DefinedIn& c : kThroughLibraryCases)
    EXPECT_EQ(defined_in(ws, tree / "src/lib.rs", c.at), c.file) << c.at;
  EXPECT_TRUE(is_read("core/src/slice/mod.rs")) << "the impls of Vec's slice were looked for";
}

// A question reads the library for the crate it is asked in first; the other crates see what it
// read from the next question on, their imports too.
TEST(Sysroot, WhatOneCratesQuestionReadsReachesTheOtherCrates) {
  TempTree tree;
  tree.write("Cargo.toml", "[package]\nname = \"app\"\n");
  tree.write("src/lib.rs", "pub fn f(m: std::collections::HashMap<u8, u8>) {}\n");
  // No module names it: a crate of its own.
  tree.write("examples/other.rs", "use std::collections::HashMap;\npub fn g(m: HashMap<u8, u8>) {}\n");
  auto ws = load_without_fill(tree, std::chrono::minutes(1));
  ASSERT_TRUE(ws.host);
  EXPECT_EQ(defined_in(ws, tree / "src/lib.rs", "HashMap<"), "std/src/collections.rs");
  EXPECT_EQ(defined_in(ws, tree / "examples/other.rs", "HashMap<"), "std/src/collections.rs");
  EXPECT_EQ(defined_in(ws, tree / "examples/other.rs", "HashMap;"), "std/src/collections.rs");
}

// A question in one crate that reads more of the library carries the other crates over as they
// were, their paths into the library numbered as its modules were before; the next revision
// computes them again beside the library's new def maps instead of keeping them.
TEST(Sysroot, ACrateCarriedOverWhileAnotherReadTheLibraryFollowsItsModules) {
  TempTree tree;
  tree.write("Cargo.toml", "[package]\nname = \"app\"\n");
  tree.write("src/lib.rs", "pub fn f(v: &[u8]) { v.len(); }\n");
  // No module names it: a crate of its own, whose module path into core passes `slice`.
  tree.write("examples/other.rs", "use core::str;\npub fn g(c: str::Chars<'static>) {}\n");
  auto ws = load_without_fill(tree, std::chrono::minutes(1));
  ASSERT_TRUE(ws.host);
  EXPECT_EQ(defined_in(ws, tree / "examples/other.rs", "Chars<"), "core/src/str.rs");
  // The slice's methods are in a file no question read yet, which declares a module of its own.
  std::vector<std::string> labels = completed_after(ws, tree / "src/lib.rs", "v.");
  EXPECT_NE(std::find(labels.begin(), labels.end(), "chunks"), labels.end());
  EXPECT_EQ(defined_in(ws, tree / "examples/other.rs", "Chars<"), "core/src/str.rs");
  EXPECT_EQ(defined_in(ws, tree / "examples/other.rs", "str;"), "core/src/str.rs");
}

// The library files a question read on the spot leave the host a revision whose def maps and impls
// the next question would compute before its answer; warming computes them ahead, and the answers
// after it are those of a host that was not warmed.
TEST(Sysroot, WarmingComputesTheRevisionAQuestionReadInto) {
  TempTree tree;
  tree.write("Cargo.toml", "[package]\nname = \"app\"\n");
  tree.write("src/lib.rs", "pub fn f(v: &[u8]) { v.len(); }\n");
  auto warmed = load_without_fill(tree, std::chrono::minutes(1));
  auto cold = load_without_fill(tree, std::chrono::minutes(1));
  ASSERT_TRUE(warmed.host && cold.host);
  const auto files_read = [](rust_engine::LoadedWorkspace& ws) {
    const auto& files = ws.host->snapshot().db().state()->files;
    return std::count_if(files.begin(), files.end(), [](const auto& f) { return f != nullptr; });
  };
  EXPECT_FALSE(warmed.host->has_cold_revision());
  const auto before = files_read(warmed);
  for (auto* ws : {&warmed, &cold}) completed_after(*ws, tree / "src/lib.rs", "v.");
  ASSERT_TRUE(warmed.host->has_cold_revision()) << "the question read nothing on the spot";
  warmed.host->warm();
  EXPECT_FALSE(warmed.host->has_cold_revision());
  EXPECT_GT(files_read(warmed), before) << "what the question read was not taken in";
  {
    rust_engine::Analysis next = warmed.host->snapshot();
    std::lock_guard lock(next.db().state()->mutex);
    EXPECT_NE(next.db().state()->semantic, nullptr) << "left for the next question to compute";
  }
  EXPECT_EQ(completed_after(warmed, tree / "src/lib.rs", "v."),
            completed_after(cold, tree / "src/lib.rs", "v."));
  EXPECT_EQ(defined_in(warmed, tree / "src/lib.rs", "len()"), defined_in(cold, tree / "src/lib.rs", "len()"));
}

// Nothing is read on the spot here: the prelude read with the workspace answers alone.
TEST(Sysroot, ThePreludesNamesAnswerWithoutReadingOnTheSpot) {
  TempTree tree;
  tree.write("Cargo.toml", "[package]\nname = \"app\"\n");
  tree.write("src/lib.rs", kThroughLibrary);
  auto ws = load_without_fill(tree, std::chrono::milliseconds(0));
  ASSERT_TRUE(ws.host);
  for (const char* at : {"Option<u8>", "Result<", "Vec<u8>,", "Some(2)", "Ok(v)"})
    EXPECT_NE(defined_in(ws, tree / "src/lib.rs", at), "") << at;
  std::vector<std::string> labels = completed_after(ws, tree / "src/lib.rs", "v.");
  for (const char* method : {"len", "push"})
    EXPECT_NE(std::find(labels.begin(), labels.end(), method), labels.end()) << method;
  EXPECT_EQ(defined_in(ws, tree / "src/lib.rs", "HashMap::<"), "") << "a path no prelude name leads to";
}

// Questions read on the spot while the fill reads behind them: each gets the whole answer, and the
// fill, taken in later, loses nothing of what they read.
TEST(Sysroot, QuestionsAndTheFillBehindThemShareTheLibrarysFiles) {
  TempTree tree;
  tree.write("Cargo.toml", "[package]\nname = \"app\"\n");
  tree.write("src/lib.rs", kThroughLibrary);
  std::vector<std::string> log;
  LoadOptions options;
  options.use_cargo = false;
  options.library_candidates = {library_fixture()};
  options.on_the_spot_budget = std::chrono::minutes(1);
  options.logger = [&log](std::string_view line) { log.emplace_back(line); };
  auto ws = load_or_fail(tree.root(), options);
  ASSERT_TRUE(ws.host);
  for (const DefinedIn& c : kThroughLibraryCases)
    EXPECT_EQ(defined_in(ws, tree / "src/lib.rs", c.at), c.file) << c.at;
  ws.host->finish_fill();
  for (const DefinedIn& c : kThroughLibraryCases)
    EXPECT_EQ(defined_in(ws, tree / "src/lib.rs", c.at), c.file) << c.at;
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("library crates read behind the workspace"), std::string::npos) << log[0];
}

// Logic in the shapes components write: iterator chains over a Vec's slice, `collect::<Vec<_>>()`,
// `Option` combinators, `HashMap::entry(..).or_insert(..)`. Every `let` types only through library
// files that the load itself does not read.
constexpr char kUiLogic[] =
    "use std::collections::HashMap;\n"
    "pub struct Item { pub name: String, pub price: u32 }\n"
    "pub fn screen(items: Vec<Item>) {\n"
    "    let prices = items.iter().map(|i| i.price).collect::<Vec<_>>();\n"
    "    let first_price = prices.first().copied();\n"
    "    let priciest = items.iter().max_by_key(|i| i.price);\n"
    "    let priciest_name = priciest.map(|i| i.name.clone());\n"
    "    let names = items.iter().filter(|i| i.price > 0).map(|i| i.name.clone()).collect::<Vec<_>>();\n"
    "    let mut counts = HashMap::new();\n"
    "    for i in &items { *counts.entry(i.name.clone()).or_insert(0u32) += 1; }\n"
    "    let seen = counts.get(&String::new()).copied();\n"
    "}\n";

// The file's type hints, each as `binding: type`.
std::vector<std::string> type_hints(rust_engine::LoadedWorkspace& ws, const std::filesystem::path& file) {
  auto a = ws.host->snapshot();
  auto id = *ws.host->vfs().file_id(file);
  auto hints = a.inlay_hints(id);
  std::vector<std::string> out;
  if (!hints.ok()) return out;
  const std::string text = *a.file_text(id);
  for (const auto& hint : *hints) {
    if (hint.kind != rust_engine::InlayKind::kType) continue;
    std::string shown = text.substr(hint.range.start, hint.range.end - hint.range.start);
    for (const auto& part : hint.label) shown += part.text;
    out.push_back(std::move(shown));
  }
  return out;
}

// A file's inlay hints read the library they reach however little a question about one place may
// spend on it: where such questions read nothing, the hints are those of the library read whole.
TEST(Sysroot, AFilesInlayHintsReadTheLibraryTheyReach) {
  TempTree tree;
  tree.write("Cargo.toml", "[package]\nname = \"app\"\n");
  tree.write("src/lib.rs", kUiLogic);
  auto spot_only = load_without_fill(tree, std::chrono::milliseconds(0));
  auto read_whole = load(tree.root(), {library_fixture()});
  ASSERT_TRUE(spot_only.host && read_whole.host);
  const std::vector<std::string> expected = {
      "prices: Vec<u32>",        "first_price: Option<u32>",
      "priciest: Option<&Item>", "priciest_name: Option<String>",
      "names: Vec<String>",      "counts: HashMap<String, u32>",
      "seen: Option<u32>",
  };
  EXPECT_EQ(defined_in(spot_only, tree / "src/lib.rs", "HashMap;"), "")
      << "a question about one place reads nothing here";
  EXPECT_EQ(type_hints(read_whole, tree / "src/lib.rs"), expected);
  EXPECT_EQ(type_hints(spot_only, tree / "src/lib.rs"), expected);
}

TEST(Sysroot, PastItsBudgetAQuestionAnswersWithoutTheLibraryAndLaterOnesReadOn) {
  TempTree tree;
  tree.write("Cargo.toml", "[package]\nname = \"app\"\n");
  tree.write("src/lib.rs", "pub struct Mine;\npub fn f(m: Mine, o: std::collections::HashMap<u8, u8>) {}\n");
  auto ws = load_without_fill(tree, std::chrono::milliseconds(0));
  ASSERT_TRUE(ws.host);
  EXPECT_EQ(defined_in(ws, tree / "src/lib.rs", "Mine,"), (tree / "src/lib.rs").string());
  EXPECT_EQ(defined_in(ws, tree / "src/lib.rs", "HashMap<"), "");
  auto collections = ws.host->vfs().file_id(library_fixture() / "std/src/collections.rs");
  ASSERT_TRUE(collections);
  EXPECT_FALSE(ws.host->snapshot().file_text(*collections).has_value());
  // The fill, started late, still reads the library in.
  ws.host->fill_library_behind();
  ws.host->finish_fill();
  EXPECT_EQ(defined_in(ws, tree / "src/lib.rs", "HashMap<"), "std/src/collections.rs");
}

// A completion that the budget stopped before the library it reached was read says so, so that the
// editor asks again; one with time to read it all does not.
TEST(Sysroot, ACompletionPastItsBudgetIsMarkedIncomplete) {
  struct Case {
    const char* name;
    std::chrono::milliseconds budget;
    bool incomplete;
  };
  const Case cases[] = {
      {"no time to read", std::chrono::milliseconds(0), true},
      {"time to read all", std::chrono::minutes(1), false},
  };
  for (const Case& c : cases) {
    TempTree tree;
    tree.write("Cargo.toml", "[package]\nname = \"app\"\n");
    tree.write("src/lib.rs", "pub fn f(o: std::collections::HashMap<u8, u8>) { o.ins }\n");
    auto ws = load_without_fill(tree, c.budget);
    ASSERT_TRUE(ws.host) << c.name;
    auto a = ws.host->snapshot();
    auto id = *ws.host->vfs().file_id(tree / "src/lib.rs");
    auto list = a.completion_list(FilePosition{id, offset_of(a, id, "o.ins") + 5});
    ASSERT_TRUE(list.ok()) << c.name;
    EXPECT_EQ(list->incomplete, c.incomplete) << c.name;
    auto insert = std::find_if(list->items.begin(), list->items.end(),
                               [](const auto& item) { return item.lookup == "insert"; });
    EXPECT_EQ(insert == list->items.end(), c.incomplete) << c.name;
  }
}

// What a completion reaches, past what its budget lets it take in, waits for the fill: the
// question that reads on the spot and the one after it answer incomplete, without it, and once the
// fill took the library in the answer is whole. Past the budget are a file whose parse alone would
// take longer, and a file of core once core's def map is dear: computing it again over the file
// would take the round past the budget, however quickly the file itself was read.
TEST(Sysroot, ACompletionLeavesToTheFillWhatWouldTakeItPastItsBudget) {
  const auto filler = [](int items) {
    std::string out = "pub mod filler {\n";
    for (int i = 0; i < items; ++i) out += "    pub fn filler_" + std::to_string(i) + "(a: u8) -> u8 { a }\n";
    return out + "}\n";
  };
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, std::string>> appended;  // to files below the library, made if new
    const char* path;                                           // completed at its end
  };
  const Case cases[] = {
      {"a file too large to parse in time",
       {{"core/src/fmt.rs", "pub mod bulk;\n"},
        {"core/src/fmt/bulk.rs", "pub fn far_away() {}\n" + filler(3000)}},
       "core::fmt::bulk::far"},
      {"a file of a dear crate",
       {{"core/src/lib.rs", filler(60000)}, {"core/src/fmt.rs", "pub fn far_away() {}\n"}},
       "core::fmt::far"},
  };
  for (const Case& c : cases) {
    TempTree tree;
    TempTree outside;  // the workspace reads every file below its root
    const std::filesystem::path library = outside / "library";
    std::filesystem::copy(library_fixture(), library, std::filesystem::copy_options::recursive);
    for (const auto& [file, text] : c.appended) {
      std::filesystem::create_directories((library / file).parent_path());
      std::ofstream(library / file, std::ios::app) << text;
    }
    tree.write("Cargo.toml", "[package]\nname = \"app\"\n");
    tree.write("src/lib.rs", "pub fn f() {}\n");
    LoadOptions options;
    options.use_cargo = false;
    options.library_candidates = {library};
    options.library_fill = false;
    options.on_the_spot_budget = std::chrono::milliseconds(4);
    auto ws = load_or_fail(tree.root(), options);
    ASSERT_TRUE(ws.host) << c.name;
    // Typed after the load, which reads the library files the workspace's paths reach.
    const std::string text = std::string("pub fn f() { ") + c.path + " }\n";
    auto id = *ws.host->set_file_text(tree / "src/lib.rs", text);
    const auto at = static_cast<std::uint32_t>(text.find(" }"));
    // Whether the answer is incomplete, and whether it offers far_away.
    auto ask = [&] {
      auto a = ws.host->snapshot();
      auto list = a.completion_list(FilePosition{id, at});
      EXPECT_TRUE(list.ok()) << c.name;
      if (!list.ok()) return std::make_pair(false, false);
      const bool found = std::any_of(list->items.begin(), list->items.end(),
                                     [](const auto& item) { return item.lookup == "far_away"; });
      return std::make_pair(list->incomplete, found);
    };
    for (const char* which : {"the question that reads on the spot", "the question after it"})
      EXPECT_EQ(ask(), std::make_pair(true, false)) << c.name << ": " << which;
    ws.host->fill_library_behind();
    ws.host->finish_fill();
    EXPECT_EQ(ask(), std::make_pair(false, true)) << c.name << ": once the fill took the library in";
  }
}

TEST(Sysroot, ANoStdCrateSeesCoresPreludeAndStdOnlyThroughExternCrate) {
  TempTree tree;
  tree.write("Cargo.toml", "[package]\nname = \"app\"\n");
  tree.write("src/lib.rs",
             "#![no_std]\n"
             "mod with_std;\n"
             "pub fn f(o: Option<u8>, v: Vec<u8>) {}\n"
             "pub fn g(s: std::string::String, a: alloc::string::String) {}\n");
  tree.write(
      "src/with_std.rs",
      "extern crate std;\nextern crate alloc;\nfn h(s: std::string::String, a: alloc::string::String) {}\n");
  auto ws = load(tree.root(), {library_fixture()});
  ASSERT_TRUE(ws.host);
  struct Case {
    const char* file;
    const char* at;
    const char* defined;
  };
  const Case cases[] = {
      {"src/lib.rs", "Option<u8>", "core/src/option.rs"},
      {"src/lib.rs", "Vec<u8>", ""},
      {"src/lib.rs", "string::String, a", ""},
      {"src/lib.rs", "string::String)", ""},
      {"src/with_std.rs", "string::String, a", "alloc/src/string.rs"},
      {"src/with_std.rs", "string::String)", "alloc/src/string.rs"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(defined_in(ws, tree / c.file, c.at), c.defined) << c.file << ": " << c.at;
}

TEST(Sysroot, ProcMacroIsACrateOfTheLibraryThatAnExternCrateBringsIn) {
  TempTree tree;
  tree.write("Cargo.toml", "[package]\nname = \"app\"\n");
  tree.write("src/lib.rs",
             "extern crate proc_macro;\n"
             "mod sub;\n"
             "pub fn f(t: proc_macro::TokenStream) { proc_macro::TokenStream::new(); }\n"
             "pub fn g(i: proc_macro::token_stream::IntoIter) {}\n");
  tree.write("src/sub.rs", "fn h(t: proc_macro::TokenStream) {}\n");
  auto ws = load(tree.root(), {library_fixture()});
  ASSERT_TRUE(ws.host);
  struct Case {
    const char* file;
    const char* at;
    const char* defined;
  };
  const Case cases[] = {
      {"src/lib.rs", "proc_macro::TokenStream)", "proc_macro/src/lib.rs"},
      // The crate root's `extern crate` puts the name in the extern prelude of every module.
      {"src/sub.rs", "TokenStream", "proc_macro/src/lib.rs"},
      {"src/lib.rs", "TokenStream)", "proc_macro/src/lib.rs"},
      {"src/lib.rs", "new();", "proc_macro/src/lib.rs"},
      {"src/lib.rs", "token_stream::", "proc_macro/src/lib.rs"},
      {"src/lib.rs", "IntoIter", "proc_macro/src/lib.rs"},
      // Inside it, std's prelude holds.
      {"proc_macro/src/lib.rs", "Vec<u8>", "alloc/src/vec/mod.rs"},
  };
  for (const Case& c : cases) {
    auto file = std::string_view(c.file).starts_with("src/") ? tree / c.file : library_fixture() / c.file;
    EXPECT_EQ(defined_in(ws, file, c.at), c.defined) << c.file << ": " << c.at;
  }
  // Without its `extern crate`, a crate that is no proc-macro library has no `proc_macro`.
  TempTree other;
  other.write("Cargo.toml", "[package]\nname = \"other\"\n");
  other.write("src/lib.rs", "fn h(t: proc_macro::TokenStream) {}\n");
  auto without = load(other.root(), {library_fixture()});
  ASSERT_TRUE(without.host);
  EXPECT_EQ(defined_in(without, other / "src/lib.rs", "TokenStream"), "");
}

TEST(Sysroot, OnlyTheFilesTheModuleTreesReachAreRead) {
  TempTree tree;
  tree.write("Cargo.toml", "[package]\nname = \"app\"\n");
  tree.write("src/lib.rs", "pub fn f() {}\n");
  auto ws = load(tree.root(), {library_fixture()});
  ASSERT_TRUE(ws.host);
  auto a = ws.host->snapshot();
  struct Case {
    const char* file;
    bool read;
  };
  const Case cases[] = {
      {"core/src/option.rs", true},    {"core/src/prelude/v1.rs", true},    {"alloc/src/vec/mod.rs", true},
      {"std/src/prelude/v1.rs", true}, {"core/src/windows_only.rs", false},  // its module's cfg is off here
      {"core/src/orphan.rs", false},                                         // no module names it
  };
  for (const Case& c : cases) {
    auto id = ws.host->vfs().file_id(library_fixture() / c.file);
    ASSERT_TRUE(id) << c.file;
    EXPECT_EQ(a.file_text(*id).has_value(), c.read) << c.file;
  }
  // A library file is never a crate of its own, read or not.
  for (const auto& crate : a.db().semantic().graph->crates) EXPECT_NE(crate.name, "orphan");
}

TEST(Sysroot, TheWorkspaceIsReadyBeforeTheLibraryAndAnswersWithItOnceFilledIn) {
  TempTree tree;
  tree.write("Cargo.toml", "[package]\nname = \"app\"\n");
  tree.write("src/lib.rs", "pub struct Mine;\npub fn f(m: Mine, o: Option<u8>) {}\n");
  std::vector<std::string> log;
  LoadOptions options;
  options.use_cargo = false;
  options.library_candidates = {library_fixture()};
  options.logger = [&log](std::string_view line) { log.emplace_back(line); };
  auto loaded = rust_engine::load_workspace(tree.root(), options);
  ASSERT_TRUE(loaded.ok());
  auto& ws = *loaded;
  EXPECT_EQ(defined_in(ws, tree / "src/lib.rs", "Mine,"), (tree / "src/lib.rs").string());
  ws.host->finish_fill();
  EXPECT_EQ(defined_in(ws, tree / "src/lib.rs", "Option<u8>"), "core/src/option.rs");
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("library crates read behind the workspace"), std::string::npos) << log[0];
}

// With a progress logger, what the fill read goes there and the notes' logger hears nothing.
TEST(Sysroot, WhatTheFillReadGoesToTheProgressLogger) {
  TempTree tree;
  tree.write("Cargo.toml", "[package]\nname = \"app\"\n");
  tree.write("src/lib.rs", "pub fn f(o: Option<u8>) {}\n");
  std::vector<std::string> notes, progress;
  LoadOptions options;
  options.use_cargo = false;
  options.library_candidates = {library_fixture()};
  options.logger = [&notes](std::string_view line) { notes.emplace_back(line); };
  options.progress = [&progress](std::string_view line) { progress.emplace_back(line); };
  auto ws = load_or_fail(tree.root(), options);
  ASSERT_TRUE(ws.host);
  ws.host->finish_fill();
  EXPECT_EQ(notes, std::vector<std::string>{});
  ASSERT_EQ(progress.size(), 1u);
  EXPECT_TRUE(progress[0].starts_with("rust engine: library crates read behind the workspace: "))
      << progress[0];
}

// The version is read from what the sources carry, in the order a source tree, a rustup toolchain
// and the crates' own manifests give it.
TEST(LibrarySources, TheirVersionIsWhatTheirOwnFilesSay) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;  // below the tree's root
    std::string library;                                     // below the tree's root
    std::optional<std::string> version;
  };
  const std::string rustup = "toolchains/stable-x86_64-unknown-linux-gnu/lib/rustlib";
  const std::string pinned = "toolchains/1.75.0-x86_64-unknown-linux-gnu/lib/rustlib";
  const std::string core_manifest = "[package]\nname = \"core\"\nversion = \"0.0.0\"\n";
  const Case cases[] = {
      {"a source tree's version file",
       {{"rust/version", "1.63.0 (4b91a6ea7 2022-08-08)\n"}, {"rust/RELEASES.md", "Version 1.62.0 (x)\n"}},
       "rust/library",
       "1.63.0 (4b91a6ea7 2022-08-08)"},
      {"the first release its notes name",
       {{"rust/RELEASES.md", "Version 1.63.0 (2022-08-11)\n==========\n\nVersion 1.62.0\n"},
        {"rust/library/core/Cargo.toml", core_manifest}},
       "rust/library",
       "1.63.0"},
      {"the rust package of a rustup channel manifest",
       {{rustup + "/multirust-channel-manifest.toml",
         "manifest-version = \"2\"\n[pkg.cargo]\nversion = \"0.98.0\"\n[pkg.rust]\nversion = \"1.95.0 "
         "(59807616e "
         "2026-04-14)\"\n"}},
       rustup + "/src/rust/library",
       "1.95.0 (59807616e 2026-04-14)"},
      {"a toolchain directory named by its version", {}, pinned + "/src/rust/library", "1.75.0"},
      {"a toolchain named by its channel tells nothing", {}, rustup + "/src/rust/library", std::nullopt},
      {"core's own version",
       {{"lib/core/Cargo.toml", "[package]\nname = \"core\"\nversion = \"1.2.3\"\n"}},
       "lib",
       "1.2.3"},
      {"core's placeholder version tells nothing",
       {{"lib/core/Cargo.toml", core_manifest}},
       "lib",
       std::nullopt},
      {"a version file without a version", {{"rust/version", "unknown\n"}}, "rust/library", std::nullopt},
  };
  for (const Case& c : cases) {
    TempTree tree;
    for (const auto& [path, text] : c.files) tree.write(path, text);
    std::filesystem::create_directories(tree / c.library);
    EXPECT_EQ(rust_engine::library_version(tree / c.library), c.version) << c.name;
  }
}

TEST(LibrarySources, VersionsDifferByTheirRelease) {
  struct Case {
    const char* library;
    const char* rustc;
    bool differ;
  };
  const Case cases[] = {
      {"1.63.0", "rustc 1.95.0 (59807616e 2026-04-14)", true},
      {"1.95.0", "rustc 1.95.0 (59807616e 2026-04-14)", false},
      {"1.95.0 (59807616e 2026-04-14)", "rustc 1.95.0 (59807616e 2026-04-14)", false},
      {"1.97.0-nightly (e50aa6fba 2026-05-19)", "rustc 1.97.0-nightly (e50aa6fba 2026-05-19)", false},
      {"1.97.0-nightly (e50aa6fba 2026-05-19)", "rustc 1.97.0 (aaaaaaaaa 2026-06-01)", true},
      {"1.95.1", "rustc 1.95.0", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(rust_engine::versions_differ(c.library, c.rustc), c.differ) << c.library;
}

TEST(LibrarySources, RustcsVersionIsItsFirstLine) {
  TempTree tree;
  const std::filesystem::path rustc = tree.write(
      "rustc",
      "#!/bin/sh\n[ \"$1\" = --version ] || exit 3\nprintf 'rustc 1.95.0 (59807616e 2026-04-14)\\n'\n");
  std::filesystem::permissions(rustc, std::filesystem::perms::owner_all);
  const std::filesystem::path failing = tree.write("failing", "#!/bin/sh\necho 'rustc 1.0.0'\nexit 1\n");
  std::filesystem::permissions(failing, std::filesystem::perms::owner_all);
  const std::chrono::seconds limit(10);
  EXPECT_EQ(rust_engine::rustc_version(rustc, limit), "rustc 1.95.0 (59807616e 2026-04-14)");
  EXPECT_EQ(rust_engine::rustc_version(failing, limit), std::nullopt);
  EXPECT_EQ(rust_engine::rustc_version(tree / "absent", limit), std::nullopt);
}

TEST(LibrarySources, TheTargetsCfgsAreWhatRustcPrints) {
  TempTree tree;
  const std::filesystem::path rustc =
      tree.write("rustc",
                 "#!/bin/sh\n[ \"$1 $2\" = \"--print cfg\" ] || exit 3\n"
                 "printf 'debug_assertions\\ntarget_feature=\"sse2\"\\nunix\\n'\n");
  std::filesystem::permissions(rustc, std::filesystem::perms::owner_all);
  const std::filesystem::path failing = tree.write("failing", "#!/bin/sh\necho unix\nexit 1\n");
  std::filesystem::permissions(failing, std::filesystem::perms::owner_all);
  const std::chrono::seconds limit(10);
  const std::vector<rust_engine::CfgSetting> want = {
      {"debug_assertions", std::nullopt}, {"target_feature", "sse2"}, {"unix", std::nullopt}};
  EXPECT_EQ(rust_engine::host_target_cfgs(rustc, limit), want);
  EXPECT_TRUE(rust_engine::host_target_cfgs(failing, limit).empty());
  EXPECT_TRUE(rust_engine::host_target_cfgs(tree / "absent", limit).empty());
}

TEST(Sysroot, WithoutLibrarySourcesTheLoadSaysOnceWhereItLookedAndWorksAsBefore) {
  TempTree tree;
  tree.write("Cargo.toml", "[package]\nname = \"app\"\n");
  tree.write("src/lib.rs", "pub struct Mine;\npub fn f(m: Mine, o: Option<u8>) {}\n");
  std::vector<std::string> log;
  auto ws = load(tree.root(), {tree / "nowhere", tree / "elsewhere"}, &log);
  ASSERT_TRUE(ws.host);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("no standard library sources in " + (tree / "nowhere").string() + ", " +
                        (tree / "elsewhere").string()),
            std::string::npos)
      << log[0];
  EXPECT_EQ(ws.notes, log);
  EXPECT_EQ(defined_in(ws, tree / "src/lib.rs", "Mine,"), (tree / "src/lib.rs").string());
  EXPECT_EQ(defined_in(ws, tree / "src/lib.rs", "Option<u8>"), "");
}

// Taking the library in must not lose what only the host has: a file no crate holds is a crate of
// its own, with the library's names.
TEST(Sysroot, AFileNoCrateHoldsKeepsItsNamesOnceTheLibraryIsIn) {
  TempTree tree;
  tree.write("Cargo.toml", "[package]\nname = \"app\"\n");
  tree.write(".kovix/build/ui/card.rs", "pub fn ui_card(o: Option<u8>) {\n    let count = sig;\n}\n");
  auto ws = load(tree.root(), {library_fixture()});
  ASSERT_TRUE(ws.host);
  auto file = tree / ".kovix/build/ui/card.rs";
  auto id = *ws.host->vfs().file_id(file);
  auto a = ws.host->snapshot();
  auto items = a.completions({id, offset_of(a, id, "sig;") + 3});
  ASSERT_TRUE(items.ok());
  std::vector<std::string> labels;
  for (const auto& item : *items) labels.push_back(item.label);
  for (const char* want : {"ui_card", "Option", "Vec"}) {
    EXPECT_NE(std::find(labels.begin(), labels.end(), want), labels.end()) << want;
  }
  EXPECT_EQ(defined_in(ws, file, "Option<u8>"), "core/src/option.rs");
}

// Questions whose answers come from the library, asked in one workspace that loads it once: each
// case is a module of its own, `$0` marking the cursor.
struct AnswerCase {
  const char* name;
  const char* text;
  const char* hover;                    // the markup; nullptr: not asked
  std::vector<const char*> completion;  // labels that must come, in this order; empty: not asked
  const char* definition;               // the library file; nullptr: not asked
};

const AnswerCase kAnswerCases[] = {
    {"hover on a method of a library type shows its signature and docs",
     "fn f(o: Option<u8>) { o.unw$0rap(); }",
     "```rust\npub fn unwrap(self) -> T\n```\n\n---\n\nReturns the contained [`Some`] value, consuming the "
     "`self` value.",
     {},
     "core/src/option.rs"},
    {"hover on push",
     "fn f(mut v: Vec<u8>) { v.pu$0sh(1); }",
     "```rust\npub fn push(&mut self, value: T)\n```\n\n---\n\nAppends an element to the back of a "
     "collection.",
     {},
     "alloc/src/vec/mod.rs"},
    {"hover on len",
     "fn f(v: &Vec<u8>) -> usize { v.l$0en() }",
     "```rust\npub fn len(&self) -> usize\n```\n\n---\n\nReturns the number of elements in the vector.",
     {},
     nullptr},
    {"hover on a prelude type",
     "fn f(s: Str$0ing) {}",
     "```rust\npub struct String\n```\n\n---\n\nA UTF-8–encoded, growable string.",
     {},
     "alloc/src/string.rs"},
    {"completion after a dot on a Vec", "fn f(v: Vec<u8>) { v.$0 }", nullptr, {"push", "len"}, nullptr},
    {"completion after a dot on a String", "fn f(s: String) { s.$0 }", nullptr, {"push_str"}, nullptr},
    {"completion after a dot on an Option",
     "fn f(o: Option<u8>) { o.$0 }",
     nullptr,
     {"unwrap", "is_some", "clone"},
     nullptr},
    {"completion after a dot on a Result", "fn f(r: Result<u8, ()>) { r.$0 }", nullptr, {"is_ok"}, nullptr},
    {"completion offers the prelude's names", "fn f() { let v: Ve$0 }", nullptr, {"Vec"}, nullptr},
    {"unwrap gives the option's argument",
     "fn f(o: Option<u8>) { let n = o.unwrap(); n$0; }",
     "```rust\nlet n: u8\n```",
     {},
     nullptr},
    {"? on a Result gives its first argument",
     "fn f(r: Result<String, ()>) -> Result<(), ()> { let s = r?; s$0; Ok(()) }",
     "```rust\nlet s: String\n```",
     {},
     nullptr},
    {"the methods of what unwrap gives",
     "fn f(o: Option<String>) { o.unwrap().$0 }",
     nullptr,
     {"push_str"},
     nullptr},
    {"the methods of a Vec's item", "fn f(v: Vec<String>) { v[0].$0 }", nullptr, {"push_str"}, nullptr},
    // The library's unstable syntax (an attribute on a parenthesized expression, `box`, `~const`,
    // `impl const`) loses what follows it unless the loader blanks it.
    {"a method after an attributed expression",
     "fn f(v: Vec<u8>) { v.box$0ed(); }",
     "```rust\npub fn boxed(self) -> Box<Self>\n```\n\n---\n\nMoves the vector to the heap.",
     {},
     "alloc/src/vec/mod.rs"},
    {"the method of an impl const",
     "fn f(v: Vec<u8>) { v.clo$0ne(); }",
     "```rust\nfn clone(&self) -> Self\n```\n\n---\n\nCopies the vector and its elements.",
     {},
     "alloc/src/vec/mod.rs"},
};

class LibraryAnswers : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    cases_ = new CaseModules(kAnswerCases, [](const AnswerCase& c) { return c.text; });
  }
  static void TearDownTestSuite() { delete cases_; }
  static FilePosition cursor(std::size_t i) { return cases_->cursor(i); }
  static inline CaseModules* cases_ = nullptr;
};

TEST_F(LibraryAnswers, HoverCompletionAndDefinitionReachLibraryItems) {
  auto& ws = cases_->ws();
  ASSERT_TRUE(ws.host);
  auto a = ws.host->snapshot();
  for (std::size_t i = 0; i < std::size(kAnswerCases); ++i) {
    const AnswerCase& c = kAnswerCases[i];
    if (c.hover) {
      auto hover = a.hover(cursor(i));
      ASSERT_TRUE(hover.ok()) << c.name;
      EXPECT_EQ(hover->has_value() ? (*hover)->markup : "(none)", c.hover) << c.name;
    }
    if (!c.completion.empty()) {
      auto items = a.completions(cursor(i));
      ASSERT_TRUE(items.ok()) << c.name;
      std::vector<std::string> labels;
      for (const auto& item : *items) labels.push_back(item.label);
      std::size_t last = 0;
      for (const char* want : c.completion) {
        auto at = std::find(labels.begin(), labels.end(), want);
        ASSERT_NE(at, labels.end()) << c.name << ": " << want;
        EXPECT_GE(static_cast<std::size_t>(at - labels.begin()), last)
            << c.name << ": " << want << " in " << ::testing::PrintToString(labels);
        last = static_cast<std::size_t>(at - labels.begin());
      }
    }
    if (c.definition) {
      auto def = a.goto_definition(cursor(i));
      ASSERT_TRUE(def.ok() && def->has_value() && !(*def)->empty()) << c.name;
      EXPECT_EQ(ws.host->vfs().path((**def)[0].file), library_fixture() / c.definition) << c.name;
    }
  }
}

}  // namespace
}  // namespace kovix::testing
