/*
 * Tests the component index. index_component_file turns one .rsx text into a component name, a
 * file URI, style classes with their lines, and the tags used under [view]. Project gathers such
 * entries for a directory tree to answer find_component and workspace_symbols. The task functions
 * share a ProjectHandle, a locked optional Project that stays empty until the first question scans
 * a root. File events and cached texts change only a project already held. A question about a root
 * outside the held one replaces it with a new scan, while a root below it is answered from memory.
 */
#include "server/project_index.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "protocol/uri.hpp"
#include "support/temp_tree.hpp"

namespace kovix::server {
namespace {

namespace fs = std::filesystem;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAreArray;

// A reference reduced to its tag and a one-line span, compared with defaulted equality; operator<<
// prints it as tag@line:start-end so a failed EXPECT_EQ shows readable values.
struct Reference {
  std::string tag;
  std::uint32_t line, start, end;
  friend bool operator==(const Reference&, const Reference&) = default;
  friend std::ostream& operator<<(std::ostream& os, const Reference& r) {
    return os << r.tag << "@" << r.line << ":" << r.start << "-" << r.end;
  }
};

// Indexes the text under a fixed absolute path and flattens each reference, also checking that no
// range spans two lines. If indexing fails it returns an empty list, but the EXPECT_TRUE has
// already marked the test failed.
std::vector<Reference> references(std::string_view text) {
  auto entry = index_component_file("/p/src/a.rsx", text);
  EXPECT_TRUE(entry.has_value());
  std::vector<Reference> out;
  if (!entry) return out;
  for (const auto& [tag, range] : entry->references) {
    EXPECT_EQ(range.start.line, range.end.line);
    out.push_back({tag, range.start.line, range.start.character, range.end.character});
  }
  return out;
}

TEST(IndexComponentFile, References) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<Reference> expected;
  };
  // Only words of letters, digits and underscores qualify (my-card and Card: give nothing). Only
  // the exact lower-case [view] header starts a section, though spaces around it are allowed.
  // [preview ...] lines stay in the section, while [logic] and [style] end it. In the last case
  // the three bytes before Card count as one UTF-16 column, so Card spans 1 to 5.
  const Case cases[] = {
      {"a component tag with an attribute", "[view]\n    Card title:\"x\"\n", {{"Card", 1, 4, 8}}},
      {"identifier-like words",
       "[view]\nCard2\nmy_card\n42\n",
       {{"Card2", 1, 0, 5}, {"my_card", 2, 0, 7}, {"42", 3, 0, 2}}},
      {"words with other characters", "[view]\nmy-card\nCard:\n", {}},
      {"keywords, built-in tags and comments",
       "[view]\nif x\n  col\nelse\n  text \"a\"\nfor i in v\nlet y = 1\n// Card\n",
       {}},
      {"match is not excluded", "[view]\nmatch x\n  A => \n", {{"match", 1, 0, 5}, {"A", 2, 2, 3}}},
      {"no section before the first header", "Card\n[view]\nCard\n", {{"Card", 2, 0, 4}}},
      {"preview lines after [view] count", "[view]\ncol\n[preview \"P\"]\n  Card\n", {{"Card", 3, 2, 6}}},
      {"a capital V starts nothing", "[View]\nCard\n", {}},
      {"a header with spaces around it", "  [view]  \nCard\n", {{"Card", 1, 0, 4}}},
      {"[logic] and [style] lines", "[logic]\nCard\n[style]\nCard\n[view]\nx\n", {{"x", 5, 0, 1}}},
      {"carriage returns are dropped", "[view]\r\nCard\r\n", {{"Card", 1, 0, 4}}},
      {"UTF-16 columns",
       "[view]\n\xE3\x80\x80"
       "Card\n",
       {{"Card", 1, 1, 5}}},
  };
  // SCOPED_TRACE attaches the case name to any failure inside the loop.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(references(c.text), c.expected);
  }
}

// The name is the file name minus its last extension, so my.card.rsx gives my.card, and .rsx,
// having only a leading dot, keeps its whole name. A relative path, or one holding a stray 0xFF
// byte, yields no entry.
TEST(IndexComponentFile, NamesClassesAndFailures) {
  auto entry =
      index_component_file("/p/src/ui/card.rsx", "[style]\n@title: pad:1\n@body\n  pad: 2\n[view]\nCard\n");
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->name, "card");
  EXPECT_EQ(entry->file_name, "card.rsx");
  EXPECT_EQ(entry->uri, "file:///p/src/ui/card.rsx");
  using Class = std::pair<std::string, std::uint32_t>;
  // Each class pairs its name without the @ with the zero-based line of its rule; @body counts
  // even though its property sits on the next line.
  EXPECT_EQ(entry->classes, (std::vector<Class>{{"title", 1}, {"body", 2}}));

  EXPECT_EQ(index_component_file("/p/my.card.rsx", "")->name, "my.card");
  EXPECT_EQ(index_component_file("/p/.rsx", "")->name, ".rsx");
  EXPECT_FALSE(index_component_file("relative/card.rsx", ""));
  EXPECT_FALSE(index_component_file(fs::path("/p/\xFF.rsx"), ""));

  // A text that does not parse keeps its references and has no classes.
  auto broken = index_component_file("/p/b.rsx", "[style]\n@card\n  pad 4\n[view]\nCard\n");
  ASSERT_TRUE(broken);
  EXPECT_THAT(broken->classes, IsEmpty());
  ASSERT_EQ(broken->references.size(), 1u);
  EXPECT_EQ(broken->references[0].first, "Card");
}

TEST(IndexComponentFile, ALeadingByteOrderMarkIsSkipped) {
  auto entry = index_component_file("/p/card.rsx", "\xEF\xBB\xBF[style]\n@title: pad:1\n[view]\nCard\n");
  ASSERT_TRUE(entry);
  using Class = std::pair<std::string, std::uint32_t>;
  EXPECT_EQ(entry->classes, (std::vector<Class>{{"title", 1}}));
  // A file that starts with [view] has its references too.
  EXPECT_EQ(references("\xEF\xBB\xBF[view]\nCard\n"), (std::vector<Reference>{{"Card", 1, 0, 4}}));
  EXPECT_EQ(references("\xEF\xBB\xBF[logic]\nlet a = 1;\n[view]\nCard\n"),
            (std::vector<Reference>{{"Card", 3, 0, 4}}));
}

// Lower-casing can change the byte length (the İ case grows from two bytes to three), and a final
// capital sigma takes the word-final form.
TEST(UnicodeLower, FullMappingWithFinalSigma) {
  EXPECT_EQ(unicode_lower("CARD_Title"), "card_title");
  EXPECT_EQ(unicode_lower("\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3"),
            "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82");                       // ΟΔΟΣ -> οδος
  EXPECT_EQ(unicode_lower("\xC4\xB0"), "i\xCC\x87");                   // İ -> i + U+0307
  EXPECT_EQ(unicode_lower("\xC3\x89t\xC3\xA9"), "\xC3\xA9t\xC3\xA9");  // Été -> été
  EXPECT_EQ(unicode_lower(""), "");
}

// A project on disk with two components.
class ProjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    card_ =
        tree_.write("src/card.rsx",
                    "[style]\n@card_title: pad:1\n@big_card: pad:2\n@other: pad:3\n[view]\ncol\n  Panel\n");
    panel_ = tree_.write("src/nested/deeper/panel.rsx", "[view]\nCard\ncol\n  Card x:1\n  Panel\n");
  }
  // Dereferences the optional without a check; the fixture passes it only absolute paths under the
  // temporary root.
  std::string uri(const fs::path& path) { return *lsp::path_to_uri(path); }

  testing::TempTree tree_;
  fs::path card_, panel_;
};

// Unlike the ComponentFiles listing further down, the scan enters target and hidden directories.
// It skips non-.rsx files and bad.rsx, whose text holds a 0xFF byte, so four names remain.
TEST_F(ProjectTest, ScanFindsEveryComponentFile) {
  tree_.write("target/debug/built.rsx", "[view]\n");
  tree_.write(".hidden/h.rsx", "[view]\n");
  tree_.write("src/notes.txt", "[view]\n");
  tree_.write("src/bad.rsx", "[view]\n\xFF\n");
  Project project = Project::scan(tree_.root());
  EXPECT_EQ(project.root, tree_.root());
  std::vector<std::string> names;
  for (const auto& [path, entry] : project.components) names.push_back(entry.name);
  EXPECT_THAT(names, UnorderedElementsAreArray({"card", "panel", "built", "h"}));
}

TEST_F(ProjectTest, FindComponent) {
  Project project = Project::scan(tree_.root());
  // Names compare exactly: Card matches the two uses in panel.rsx but not card.rsx, whose
  // component name is lower case.
  std::vector<lsp::Location> card = project.find_component("Card");
  EXPECT_THAT(card, UnorderedElementsAreArray(std::vector<lsp::Location>{{uri(panel_), {{1, 0}, {1, 4}}},
                                                                         {uri(panel_), {{3, 2}, {3, 6}}}}));
  // A component named in lower case is defined, and Panel uses itself.
  std::vector<lsp::Location> panel = project.find_component("panel");
  EXPECT_EQ(panel, (std::vector<lsp::Location>{{uri(panel_), {{0, 0}, {0, 0}}}}));
  std::vector<lsp::Location> used = project.find_component("Panel");
  EXPECT_THAT(used, UnorderedElementsAreArray(std::vector<lsp::Location>{{uri(card_), {{6, 2}, {6, 7}}},
                                                                         {uri(panel_), {{4, 2}, {4, 7}}}}));
  EXPECT_THAT(project.find_component("Nothing"), IsEmpty());
}

TEST_F(ProjectTest, SelfReferenceComesAfterItsDefinition) {
  tree_.write("src/Loop.rsx", "[view]\ncol\n  Loop\n");
  Project project = Project::scan(tree_.root());
  std::string loop = uri(tree_ / "src/Loop.rsx");
  EXPECT_EQ(project.find_component("Loop"),
            (std::vector<lsp::Location>{{loop, {{0, 0}, {0, 0}}}, {loop, {{2, 2}, {2, 6}}}}));
}

struct Symbol {
  std::string name;
  int kind;
  std::uint32_t line;
  friend bool operator==(const Symbol&, const Symbol&) = default;
  friend std::ostream& operator<<(std::ostream& os, const Symbol& s) {
    return os << s.name << "/" << s.kind << "@" << s.line;
  }
};

// Every symbol is checked to be a zero-width point at column 0 with no tags or deprecated flag, so
// only name, kind and line are compared. Kinds 2 and 5 are the LSP Module and Class values.
std::vector<Symbol> symbols(const Project& project, std::string_view query) {
  std::vector<Symbol> out;
  for (const auto& s : project.workspace_symbols(query)) {
    EXPECT_EQ(s.location.range.start, s.location.range.end);
    EXPECT_EQ(s.location.range.start.character, 0u);
    EXPECT_FALSE(s.tags || s.deprecated);
    out.push_back({s.name, static_cast<int>(s.kind), s.location.range.start.line});
  }
  return out;
}

TEST_F(ProjectTest, WorkspaceSymbols) {
  Project project = Project::scan(tree_.root());
  EXPECT_THAT(
      symbols(project, ""),
      UnorderedElementsAreArray(std::vector<Symbol>{
          {"card", 2, 0}, {"@card_title", 5, 1}, {"@big_card", 5, 2}, {"@other", 5, 3}, {"panel", 2, 0}}));
  // Matching ignores case and looks for the query anywhere in the name, so CARD finds card_title
  // and big_card. Class names are matched without their @, so @card finds nothing.
  EXPECT_THAT(symbols(project, "CARD"), UnorderedElementsAreArray(std::vector<Symbol>{
                                            {"card", 2, 0}, {"@card_title", 5, 1}, {"@big_card", 5, 2}}));
  EXPECT_THAT(symbols(project, "@card"), IsEmpty());
  EXPECT_THAT(symbols(project, "zzz"), IsEmpty());
  // Every symbol from panel.rsx gives the file name as its container and points at that file's
  // URI.
  for (const auto& s : project.workspace_symbols("panel")) {
    EXPECT_EQ(s.container_name, "panel.rsx");
    EXPECT_EQ(s.location.uri, uri(panel_));
  }
}

TEST_F(ProjectTest, ClassOnTheTwelfthLine) {
  tree_.write("src/long.rsx", "[logic]\n\n\n\n\n\n\n\n\n\n[style]\n@late: pad:1\n[view]\ncol\n");
  Project project = Project::scan(tree_.root());
  EXPECT_EQ(symbols(project, "late"), (std::vector<Symbol>{{"@late", 5, 11}}));
}

// After the rewrite the classes vanish and only the component symbol remains. Refreshing a deleted
// file drops its entry, and removing the same path twice leaves an empty index.
TEST_F(ProjectTest, RefreshAndRemove) {
  Project project = Project::scan(tree_.root());
  tree_.write("src/card.rsx", "[view]\nPanel\n");
  project.refresh_file(card_);
  EXPECT_THAT(symbols(project, "card"), (std::vector<Symbol>{{"card", 2, 0}}));
  fs::remove(card_);
  project.refresh_file(card_);
  EXPECT_THAT(symbols(project, "card"), IsEmpty());
  project.remove_file(panel_);
  project.remove_file(panel_);
  EXPECT_TRUE(project.components.empty());
}

// The handle starts holding no project, as each task expects before its first question.
ProjectHandle new_handle() { return std::make_shared<runtime::PoisonableMutex<std::optional<Project>>>(); }

// The double dereference reaches the optional Project through the guard; an empty handle counts as
// zero.
std::size_t component_count(const ProjectHandle& handle) {
  auto guard = handle->lock();
  return (**guard) ? (**guard)->components.size() : 0;
}

TEST_F(ProjectTest, QuestionsScanOnFirstNeedAndForAnotherRoot) {
  testing::TempTree other;
  other.write("x.rsx", "[view]\n");
  ProjectHandle handle = new_handle();

  // Updates before the first question are dropped; the scan reads the disk.
  file_events_task(handle, {{card_, true}});
  project_cache_task(handle, tree_ / "src/unsaved.rsx", "[view]\n");
  // Both updates were dropped, so the handle still holds no project.
  EXPECT_FALSE(**handle->lock());
  auto first = project_task(handle, tree_.root(), WorkspaceSymbols{"card"});
  ASSERT_TRUE(first);
  // Three matches: card, @card_title and @big_card.
  EXPECT_EQ(first->size(), 3u);

  // Answered from memory: a file written since is not seen.
  tree_.write("src/later.rsx", "[view]\n");
  EXPECT_TRUE(project_task(handle, tree_.root(), WorkspaceSymbols{"later"})->empty());

  // A different root discards the held project and scans the other tree, leaving its one
  // component.
  auto other_answer = project_task(handle, other.root(), FindComponent{"x"});
  ASSERT_TRUE(other_answer);
  EXPECT_EQ(other_answer->size(), 1u);
  EXPECT_EQ(component_count(handle), 1u);

  // Asking for the first root again rescans it, so later.rsx is now found.
  EXPECT_EQ(project_task(handle, tree_.root(), WorkspaceSymbols{"later"})->size(), 1u);
}

TEST_F(ProjectTest, UpdatesOfAHeldProject) {
  ProjectHandle handle = new_handle();
  project_task(handle, tree_.root(), WorkspaceSymbols{""});
  EXPECT_EQ(component_count(handle), 2u);

  // The pipeline's text wins over the disk, and a file of another project enters too.
  project_cache_task(handle, card_, "[style]\n@fresh: pad:1\n[view]\ncol\n");
  testing::TempTree elsewhere;
  project_cache_task(handle, elsewhere / "Stray.rsx", "[view]\n");
  EXPECT_EQ(project_task(handle, tree_.root(), WorkspaceSymbols{"fresh"})->size(), 1u);
  // Stray.rsx keeps its capital in the name, but the query ignores case.
  EXPECT_EQ(project_task(handle, tree_.root(), WorkspaceSymbols{"stray"})->size(), 1u);

  // Events in order: a deletion, then a change of a file that can no longer be read.
  fs::path gone = tree_ / "src/gone.rsx";
  // Each pair is a path and a deleted flag. panel.rsx is dropped, gone.rsx never existed and adds
  // nothing, and card.rsx is reread from disk.
  file_events_task(handle, {{panel_, true}, {gone, false}, {card_, false}});
  auto all = project_task(handle, tree_.root(), WorkspaceSymbols{""});
  std::vector<std::string> names;
  for (const auto& s : *all) names.push_back(s.name);
  // card.rsx was read again from disk, so @fresh is gone.
  EXPECT_THAT(names, UnorderedElementsAreArray({"card", "@card_title", "@big_card", "@other", "Stray"}));
}

// What element-name completion lists: the files a walk that skips build output and hidden
// directories would find, sorted by path, as far as the index holds them.
TEST(ComponentFiles, TheFilesBelowTheRootInPathOrder) {
  testing::TempTree tree;
  tree.write("ui/other/Card.rsx");
  tree.write("ui/Button.rsx");
  tree.write("Card.rsx");
  tree.write("a.b.rsx");
  tree.write("target/Built.rsx");  // build output is not entered
  tree.write(".kovix/Generated.rsx");
  tree.write("Target/Upper.rsx");  // only the exact name "target" is skipped
  tree.write("ui/.cache/target/Deep.rsx");
  tree.write("notes.txt");
  tree.symlink("..", "ui/loop");  // a link back to an ancestor is not walked again
  ProjectHandle handle = new_handle();
  auto files = project_task(handle, tree.root(), ComponentFiles{});
  ASSERT_TRUE(files);
  // Paths sort in byte order, so the upper-case Card.rsx and Target come before a.b.rsx.
  EXPECT_EQ(*files, (std::vector<fs::path>{tree / "Card.rsx", tree / "Target/Upper.rsx", tree / "a.b.rsx",
                                           tree / "ui/Button.rsx", tree / "ui/other/Card.rsx"}));

  // A project held for a directory above answers for the directory below without a scan: a file
  // written since is not seen until an update reaches the index.
  tree.write("ui/Fresh.rsx");
  EXPECT_EQ(*project_task(handle, tree / "ui", ComponentFiles{}),
            (std::vector<fs::path>{tree / "ui/Button.rsx", tree / "ui/other/Card.rsx"}));
  project_cache_task(handle, tree / "ui/Fresh.rsx", "[view]\n");
  EXPECT_EQ(
      *project_task(handle, tree / "ui", ComponentFiles{}),
      (std::vector<fs::path>{tree / "ui/Button.rsx", tree / "ui/Fresh.rsx", tree / "ui/other/Card.rsx"}));
  // Nine entries: the eight .rsx files the scan indexed, including those under target and hidden
  // directories that the listing filters out, plus Fresh.rsx from the cache update.
  EXPECT_EQ(component_count(handle), 9u);

  // A root that does not exist has no files; a root elsewhere is scanned in place of the project.
  EXPECT_EQ(*project_task(handle, tree / "absent", ComponentFiles{}), std::vector<fs::path>{});
  // The absent directory lies inside the held root, so no rescan happens.
  EXPECT_EQ(component_count(handle), 9u);
  testing::TempTree elsewhere;
  EXPECT_EQ(*project_task(handle, elsewhere / "absent", ComponentFiles{}), std::vector<fs::path>{});
  // The root lies outside the held project, so a scan of nothing replaces it.
  EXPECT_EQ(component_count(handle), 0u);
}

// with_project gives the same answer type as project_task; block_on drives the coroutine to
// completion before the assertions read answer.
TEST(WithProject, RunsOnTheBlockingPool) {
  testing::TempTree tree;
  tree.write("a.rsx", "[view]\nb\n");
  runtime::Runtime rt;
  ProjectHandle handle = new_handle();
  std::optional<std::vector<lsp::Location>> answer;
  rt.block_on([&]() -> asio::awaitable<void> {
    answer = co_await with_project(handle, tree.root(), FindComponent{"b"});
  }());
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->size(), 1u);
}

}  // namespace
}  // namespace kovix::server
