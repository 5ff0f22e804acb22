// The analysis host: changes, snapshots, incremental recomputation and cancellation.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine_fixture.hpp"

namespace kovix::testing {
namespace {

using rust_engine::FilePosition;

const char* kTwoFiles = R"(//- /src/lib.rs
mod util;
fn main() { util::helper(); }
//- /src/util.rs
pub fn helper() { let x = 1; }
)";

TEST(AnalysisHost, AnEditInsideABodyKeepsTheDefMaps) {
  EngineFixture fx(kTwoFiles);
  auto before = fx.analysis().db().semantic().def_maps;
  fx.host->set_file_text(fx.ids[1], "pub fn helper() { let x = 2 + 40; let y = x; }\n");
  auto after = fx.analysis().db().semantic().def_maps;
  ASSERT_EQ(before.size(), after.size());
  EXPECT_EQ(before[0].get(), after[0].get()) << "the crate's def map was recomputed";
  // Its answers follow the new text all the same.
  auto def = fx.analysis().goto_definition(FilePosition{fx.ids[1], 43});
  ASSERT_TRUE(def.ok() && def->has_value());
  EXPECT_EQ((**def)[0].focus_range, (rust_engine::TextRange{22, 23}));
}

TEST(AnalysisHost, AnItemChangeRecomputesTheDefMap) {
  EngineFixture fx(kTwoFiles);
  auto before = fx.analysis().db().semantic().def_maps;
  fx.host->set_file_text(fx.ids[1], "pub fn helper() {}\npub fn other() {}\n");
  auto after = fx.analysis().db().semantic().def_maps;
  EXPECT_NE(before[0].get(), after[0].get());
  const auto& root = after[0]->modules[0];
  ASSERT_TRUE(root.children.count("util"));
  EXPECT_TRUE(after[0]->modules[root.children.at("util")].scope.count("other"));
}

TEST(AnalysisHost, ANewerChangeCancelsAnOlderSnapshot) {
  EngineFixture fx(kTwoFiles);
  auto old = fx.analysis();
  fx.host->set_file_text(fx.ids[1], "pub fn helper() {}\n");
  auto answer = old.goto_definition(FilePosition{fx.ids[0], 30});
  EXPECT_FALSE(answer.ok()) << "a question on an outdated snapshot must end as cancelled";
  auto fresh = fx.analysis().goto_definition(FilePosition{fx.ids[0], 30});
  EXPECT_TRUE(fresh.ok());
}

TEST(AnalysisHost, SnapshotsKeepTheirTexts) {
  EngineFixture fx(kTwoFiles);
  auto old = fx.analysis();
  fx.host->set_file_text(fx.ids[1], "changed\n");
  EXPECT_EQ(old.file_text(fx.ids[1]), "pub fn helper() { let x = 1; }\n");
  EXPECT_EQ(fx.analysis().file_text(fx.ids[1]), "changed\n");
}

TEST(AnalysisHost, OutOfRangePositionsAndUnknownFilesGiveEmptyAnswers) {
  EngineFixture fx(kTwoFiles);
  auto a = fx.analysis();
  for (FilePosition p : {FilePosition{fx.ids[0], 100000}, FilePosition{999, 0}}) {
    auto def = a.goto_definition(p);
    ASSERT_TRUE(def.ok());
    EXPECT_FALSE(def->has_value());
    auto completion = a.completions(p);
    ASSERT_TRUE(completion.ok());
    EXPECT_TRUE(completion->empty());
    EXPECT_TRUE(a.hover(p).ok());
    EXPECT_TRUE(a.signature_help(p).ok());
  }
  auto hints = a.inlay_hints(999);
  ASSERT_TRUE(hints.ok());
  EXPECT_TRUE(hints->empty());
  EXPECT_TRUE(a.diagnostics(999).ok());
}

TEST(AnalysisHost, AddsFilesByPathAndResolvesModulesOnTheWay) {
  EngineFixture fx("mod later;\nfn f() { later::g(); }\n");
  auto before = fx.analysis().diagnostics(fx.ids[0]);
  ASSERT_TRUE(before.ok());
  EXPECT_EQ(before->size(), 1u);  // the module file is missing
  auto id = fx.host->set_file_text("/src/later.rs", "pub fn g() {}\n");
  ASSERT_TRUE(id.has_value());
  auto after = fx.analysis().diagnostics(fx.ids[0]);
  ASSERT_TRUE(after.ok());
  EXPECT_TRUE(after->empty());
  auto def = fx.analysis().goto_definition(FilePosition{fx.ids[0], 27});
  ASSERT_TRUE(def.ok() && def->has_value());
  EXPECT_EQ((**def)[0].file, *id);
  EXPECT_FALSE(fx.host->set_file_text("relative.rs", "").has_value());
}

// A file that comes or goes changes the file set: only the def maps that looked for it, or read
// it, are computed again, and those of the crates depending on them.
TEST(AnalysisHost, AFileThatComesOrGoesRecomputesOnlyTheCratesItConcerns) {
  EngineFixture fx(R"(//- /app/src/lib.rs crate:app deps:util
mod later;
pub fn f() { later::g(); }
//- /util/src/lib.rs crate:util
pub fn h() {}
//- /tool/src/main.rs crate:tool deps:app
fn main() {}
)");
  auto def_maps = [&] { return fx.analysis().db().semantic().def_maps; };
  const auto start = def_maps();
  ASSERT_EQ(start.size(), 3u);
  struct Step {
    const char* name;
    std::function<void()> change;
    std::vector<bool> recomputed;  // app, util, tool
  };
  std::optional<rust_engine::FileId> later;
  const Step steps[] = {
      {"a file nobody looked for",
       [&] { fx.host->set_file_text("/util/src/notes.rs", "fn n() {}\n"); },
       {false, false, false}},
      {"the module file app looked for",
       [&] { later = fx.host->set_file_text("/app/src/later.rs", "pub fn g() {}\n"); },
       {true, false, true}},
      {"that file gone again", [&] { fx.host->remove_file(*later); }, {true, false, true}},
      {"and back by id", [&] { fx.host->set_file_text(*later, "pub fn g() {}\n"); }, {true, false, true}},
  };
  auto before = start;
  for (const Step& step : steps) {
    step.change();
    const auto after = def_maps();
    ASSERT_GE(after.size(), 3u) << step.name;
    for (std::size_t c = 0; c < 3; ++c)
      EXPECT_EQ(before[c].get() != after[c].get(), step.recomputed[c]) << step.name << ", crate " << c;
    before = after;
  }
  const auto& root = before[0]->modules[0];
  ASSERT_TRUE(root.children.count("later"));
  EXPECT_TRUE(before[0]->modules[root.children.at("later")].scope.count("g"));
}

// What a revision made of the impls and the crates, by path rather than by id: a revision built
// on an earlier one must hold what one built afresh from the same texts holds.
struct CratesAndImpls {
  std::vector<std::string> crates;                          // name and root, in crate order
  std::map<std::string, std::vector<std::string>> by_self;  // self type -> crate and impl, in order
  friend bool operator==(const CratesAndImpls&, const CratesAndImpls&) = default;
};

CratesAndImpls crates_and_impls(const EngineFixture& fx) {
  const rust_engine::Analysis analysis = fx.analysis();
  const rust_engine::Semantic& s = analysis.db().semantic();
  const auto item = [&](rust_engine::ItemRef ref) {
    return fx.path_of(ref.file) + "#" + std::to_string(ref.index);
  };
  CratesAndImpls out;
  for (const rust_engine::CrateData& c : s.graph->crates)
    out.crates.push_back(c.name + " " + fx.path_of(c.root_file));
  for (const auto& [self, sites] : s.impls) {
    auto& listed = out.by_self[item(self)];
    for (const rust_engine::ImplSite& site : sites)
      listed.push_back(std::to_string(site.crate) + " " + item(site.impl));
  }
  return out;
}

// Each edit changes the impls of a crate or the files no crate holds; the impls of every other crate,
// and the graph of the loose files' crates, carry over from the revision before.
TEST(AnalysisHost, EditsKeepTheImplIndexAndCratesAsAFreshRevisionMakesThem) {
  struct File {
    std::string path;
    std::string crate;  // the rest of the fixture header
    std::string text;
  };
  std::vector<File> files = {
      {"/a/src/lib.rs", " crate:a", "pub struct S;\npub trait Tr {}\nimpl S { pub fn one(&self) {} }\n"},
      {"/b/src/lib.rs", " crate:b deps:a", "impl a::Tr for a::S {}\n"},
      {"/c/src/lib.rs", " crate:c deps:a", "pub struct T;\nimpl T {}\nimpl a::Tr for T {}\n"},
      {"/scratch/x.rs", "", "impl a::S { fn from_x() {} }\n"},
      {"/scratch/z.rs", "", "struct M;\nimpl M {}\nimpl a::S { fn from_z() {} }\n"},
  };
  const auto fixture_text = [&] {
    std::string out;
    for (const File& f : files) out += "//- " + f.path + f.crate + "\n" + f.text;
    return out;
  };
  EngineFixture fx(fixture_text());
  struct Step {
    const char* name;
    const char* path;
    std::optional<std::string> text;  // none: the file goes away
  };
  const Step steps[] = {
      {"b gains an impl after its first", "/b/src/lib.rs",
       "impl a::Tr for a::S {}\nimpl a::S { pub fn two(&self) {} }\n"},
      {"a gains one before its own", "/a/src/lib.rs",
       "pub struct S;\npub trait Tr {}\nimpl S { pub fn zero(&self) {} }\nimpl S { pub fn one(&self) {} }\n"},
      {"b loses them all", "/b/src/lib.rs", "pub fn nothing() {}\n"},
      {"c's impls move to another type", "/c/src/lib.rs",
       "pub struct T;\nimpl a::S {}\nimpl a::Tr for T {}\n"},
      {"a loose file comes between the others", "/scratch/y.rs", "impl a::S { fn from_y() {} }\n"},
      {"a loose file goes", "/scratch/x.rs", std::nullopt},
      {"b's impl comes back", "/b/src/lib.rs", "impl a::S { pub fn three(&self) {} }\n"},
  };
  for (const Step& step : steps) {
    auto it = std::find_if(files.begin(), files.end(), [&](const File& f) { return f.path == step.path; });
    if (!step.text) {
      ASSERT_NE(it, files.end()) << step.name;
      files.erase(it);
      fx.host->remove_file(*fx.host->vfs().file_id(step.path));
    } else {
      if (it == files.end())
        files.push_back({step.path, "", *step.text});
      else
        it->text = *step.text;
      fx.host->set_file_text(std::filesystem::path(step.path), *step.text);
    }
    const CratesAndImpls edited = crates_and_impls(fx);
    EngineFixture fresh(fixture_text());
    EXPECT_EQ(edited, crates_and_impls(fresh)) << step.name;
  }
}

}  // namespace
}  // namespace kovix::testing

namespace kovix::testing {
namespace {

// Makes /src/lib.rs the root of the host's one crate.
void one_crate(rust_engine::AnalysisHost& host) {
  rust_engine::CrateGraph graph;
  rust_engine::CrateData app;
  app.name = "app";
  app.root_file = *host.vfs().file_id("/src/lib.rs");
  app.package_root = "/";
  graph.crates.push_back(app);
  host.set_crate_graph(graph);
}

TEST(AnalysisHost, TreesLetGoByTheCacheAreParsedAgain) {
  // A budget of one byte keeps only the last tree used.
  rust_engine::AnalysisHost host(nullptr, 1);
  host.set_files({{"/src/lib.rs", "mod a;\nmod b;\nfn main() { a::f(); b::g(); }\n"},
                  {"/src/a.rs", "pub fn f() { let x = 1; x; }\n"},
                  {"/src/b.rs", "pub fn g() { let y = 2; y; }\n"}});
  one_crate(host);
  auto lib = *host.vfs().file_id("/src/lib.rs");
  auto a = *host.vfs().file_id("/src/a.rs");
  auto b = *host.vfs().file_id("/src/b.rs");
  auto snapshot = host.snapshot();
  for (int round = 0; round < 3; ++round) {
    auto to_f = snapshot.goto_definition(FilePosition{lib, 29});
    ASSERT_TRUE(to_f.ok() && to_f->has_value());
    EXPECT_EQ((**to_f)[0].file, a);
    // Another snapshot touching other files evicts this one's trees; its nodes stay valid.
    auto other = host.snapshot();
    auto to_y = other.goto_definition(FilePosition{b, 24});
    ASSERT_TRUE(to_y.ok() && to_y->has_value());
    EXPECT_EQ((**to_y)[0].focus_range, (rust_engine::TextRange{17, 18}));
    auto hints = other.inlay_hints(a);
    ASSERT_TRUE(hints.ok());
    ASSERT_EQ(hints->size(), 1u) << hints->back().label.back().text << " at " << hints->back().range.start;
  }
  // An edit of a file whose tree was let go parses it whole and answers as before.
  host.set_file_text(a, "pub fn f() { let z = 3; z; }\n");
  auto to_z = host.snapshot().goto_definition(FilePosition{a, 24});
  ASSERT_TRUE(to_z.ok() && to_z->has_value());
  EXPECT_EQ((**to_z)[0].name, "z");
}

TEST(AnalysisHost, ATreeNobodyUsesForAWhileIsLetGoAndParsedAgain) {
  using rust_engine::TreeCache;
  auto cache = std::make_shared<TreeCache>(rust_engine::kTreeCacheBudget);
  auto file = rust_engine::parse_file("pub fn f() {}\n", nullptr, cache);
  ASSERT_TRUE(file->cached_tree());
  EXPECT_EQ(cache->expire(TreeCache::Clock::now() - std::chrono::hours(1)), 0u) << "used just now";
  EXPECT_TRUE(file->cached_tree());
  EXPECT_EQ(cache->expire(TreeCache::Clock::now() + std::chrono::seconds(1)), file->text().size());
  EXPECT_FALSE(file->cached_tree());
  EXPECT_TRUE(file->tree()) << "parsed again when asked for";

  // The host lets its idle trees go by itself.
  rust_engine::AnalysisHost host(nullptr, rust_engine::kTreeCacheBudget, std::chrono::milliseconds(50));
  host.set_files({{"/src/lib.rs", "fn main() { let x = 1; x; }\n"}});
  one_crate(host);
  auto lib = *host.vfs().file_id("/src/lib.rs");
  auto cached = [&] { return host.snapshot().db().file(lib)->cached_tree() != nullptr; };
  auto to_x = host.snapshot().goto_definition(FilePosition{lib, 23});
  ASSERT_TRUE(to_x.ok() && to_x->has_value());
  for (int tries = 0; tries < 500 && cached(); ++tries)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(cached()) << "the idle tree stays";
  to_x = host.snapshot().goto_definition(FilePosition{lib, 23});
  ASSERT_TRUE(to_x.ok() && to_x->has_value());
  EXPECT_EQ((**to_x)[0].focus_range, (rust_engine::TextRange{16, 17}));
  // A change after the tree went parses the text whole.
  host.set_file_text(lib, "fn main() { let yy = 1; yy; }\n");
  to_x = host.snapshot().goto_definition(FilePosition{lib, 24});
  ASSERT_TRUE(to_x.ok() && to_x->has_value());
  EXPECT_EQ((**to_x)[0].name, "yy");
}

// What the engine answers after a text parsed apart from the host (on another thread) is what it
// answers after the same text set directly; the parse is taken in as made, with its reading of the
// standard macros' calls kept for the diagnostics.
TEST(AnalysisHost, ATextParsedApartAnswersAsTheSameTextSetDirectly) {
  const char* fixture = R"(//- /src/lib.rs
mod util;
mod later;
fn main() { util::helper(); later::g(); }
//- /src/util.rs
pub fn helper() { let x = 1; }
)";
  struct Case {
    const char* name;
    const char* path;
    std::string text;
    bool from_another_host;  // prepared by a host that does not take it in
  };
  const std::string util_text = "pub fn helper() { let x = 2; println!(\"{}\", x); let y = x; y; }\n";
  const std::vector<Case> cases = {
      {"an edit of a module", "/src/util.rs", util_text, false},
      {"a module new to the host", "/src/later.rs", "pub fn g() { let z = 3; println!(\"{z}\"); z; }\n",
       false},
      {"a parse made for another host", "/src/util.rs", util_text, true},
  };
  auto summary = [](rust_engine::Analysis a, const std::vector<rust_engine::FileId>& files,
                    rust_engine::FileId file, std::uint32_t at) {
    std::string out;
    for (rust_engine::FileId f : files) {
      auto found = a.diagnostics(f);
      EXPECT_TRUE(found.ok());
      if (!found.ok()) continue;
      for (const auto& d : *found)
        out += d.code + " " + d.message + " @" + std::to_string(d.range.start) + "\n";
    }
    auto hover = a.hover(FilePosition{file, at});
    if (hover.ok() && hover->has_value()) out += (*hover)->markup;
    auto def = a.goto_definition(FilePosition{file, at});
    if (def.ok() && def->has_value() && !(*def)->empty())
      out += " def@" + std::to_string((**def)[0].focus_range.value_or(rust_engine::TextRange{}).start);
    return out;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EngineFixture direct(fixture);
    EngineFixture apart(fixture);
    EngineFixture other(fixture);
    auto id = direct.host->set_file_text(c.path, c.text);
    ASSERT_TRUE(id);
    const auto at = static_cast<std::uint32_t>(c.text.rfind("; }") - 1);  // the last use of the local
    const std::string expected = summary(direct.analysis(), {direct.ids[0], direct.ids[1], *id}, *id, at);
    EXPECT_NE(expected.find("def@"), std::string::npos) << expected;

    auto& maker = c.from_another_host ? *other.host : *apart.host;
    std::optional<rust_engine::PreparedText> prepared = maker.prepare_text(c.path, c.text);
    ASSERT_TRUE(prepared);
    std::thread([&] { prepared->parse(); }).join();
    auto taken = apart.host->set_prepared_text(c.path, std::move(*prepared));
    ASSERT_EQ(taken, id);
    if (!c.from_another_host) {
      // The calls' reading is there before any question asks for it.
      auto kept = apart.analysis().db().state()->expansions->find(*id);
      ASSERT_TRUE(kept);
      EXPECT_EQ(*kept->text, c.text);
    }
    EXPECT_EQ(summary(apart.analysis(), {apart.ids[0], apart.ids[1], *id}, *id, at), expected);
    EXPECT_FALSE(apart.host->prepare_text(c.path, c.text)) << "the file holds that text already";
  }
}

}  // namespace
}  // namespace kovix::testing
