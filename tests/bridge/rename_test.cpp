// Renames of Rust names in components, asked of our engine through the bridge as the requests ask
// them: each target either renames with edits that keep every name's meaning, or both the
// prepare-rename check and the rename refuse it with the same message.

#include "bridge/rename.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "bridge/generate.hpp"
#include "bridge/rust_host.hpp"
#include "protocol/text.hpp"
#include "protocol/uri.hpp"
#include "runtime/runtime.hpp"
#include "support/annotations.hpp"
#include "support/temp_tree.hpp"

namespace kovix::bridge {
namespace {

namespace fs = std::filesystem;
using testing::Annotations;
using testing::TempTree;

// The crate gives components a struct whose public field two components read, so a rename reaches
// across files. It also has an exported macro that expands to its literal, which the macro case
// uses to hide a name inside a string.
constexpr std::string_view kLib =
    "pub struct Tally {\n    pub hits: u32,\n}\n\n"
    "#[macro_export]\nmacro_rules! shout {\n    ($s:literal) => {\n        $s\n    };\n}\n";

// A second component that reads the crate's field too.
constexpr std::string_view kOther =
    "[logic]\nlet tally = Tally { hits: 2 };\nlet shown = tally.hits + 1;\n\n[view]\ntext \"{shown}\"\n";

// The text with the edits of one document applied.
std::string applied(std::string text, std::vector<lsp::TextEdit> edits) {
  // Sorting edits from the last start position to the first means each replacement only changes
  // text after the edits still to come. That keeps their offsets, computed on the growing text,
  // correct.
  std::sort(edits.begin(), edits.end(), [](const lsp::TextEdit& a, const lsp::TextEdit& b) {
    return std::tie(b.range.start.line, b.range.start.character) <
           std::tie(a.range.start.line, a.range.start.character);
  });
  for (const lsp::TextEdit& edit : edits) {
    // Both positions are dereferenced, so every edit must lie inside the text.
    const std::size_t from = *lsp::position_to_offset(text, edit.range.start);
    const std::size_t to = *lsp::position_to_offset(text, edit.range.end);
    text.replace(from, to - from, edit.new_text);
  }
  return text;
}

// Each case gets a fresh crate, its components' modules written before the engine load, and an
// engine entry keyed by the tree root.
struct Project {
  TempTree tree;
  EngineHandle engine = std::make_shared<runtime::PoisonableMutex<EngineState>>();
  ReloadMarkerHandle marker = std::make_shared<runtime::PoisonableMutex<ReloadMarker>>();
  lsp::OutgoingChannel channel = lsp::make_outgoing_channel();

  // The components' modules are written before the load, which reads them with the crate.
  explicit Project(const std::vector<std::pair<std::string, std::string>>& components) {
    tree.write("Cargo.toml", "[package]\nname = \"app\"\nversion = \"0.1.0\"\n");
    tree.write("src/lib.rs", kLib);
    for (const auto& [name, text] : components) {
      const fs::path path = tree.write("src/" + name, text);
      std::optional<GeneratedComponent> generated = generate_component(path, text, std::nullopt);
      if (!generated) {
        ADD_FAILURE() << name << " does not generate";
        continue;
      }
      // An empty result from writing the module is expected. A failure is reported, but the load
      // still goes ahead.
      EXPECT_TRUE(write_generated(*generated).empty());
    }
    rust_engine::LoadOptions options;
    options.use_cargo = false;
    options.library_candidates = std::vector<fs::path>{};
    auto loaded = rust_engine::load_workspace(tree.root(), options);
    EXPECT_TRUE(loaded.ok());
    // After a failed load no workspace is recorded, so the failed expectation above is the only
    // report.
    if (!loaded.ok()) return;
    (*engine->lock())->workspaces[tree.root()] =
        EngineState::Loaded{std::make_unique<RustEngineHost>(std::move(loaded).value())};
  }

  // No open text and no component locations are ever reported, so renames see only what the engine
  // handles supply.
  RenameServices services() const {
    RenameServices out;
    out.engine = {channel.client, engine, marker};
    out.open_text = [](std::string) -> asio::awaitable<std::optional<std::string>> {
      co_return std::nullopt;
    };
    out.find_component = [](fs::path,
                            std::string) -> asio::awaitable<std::optional<std::vector<lsp::Location>>> {
      co_return std::nullopt;
    };
    return out;
  }
  std::string uri(const std::string& relative) const { return *lsp::path_to_uri(tree / relative); }
};

// `renamed` starts as `nothing_renamed` so a case whose coroutine never assigns it still holds a
// value.
struct Answers {
  std::optional<RustRenameTarget> prepared;
  features::Renamed renamed = features::nothing_renamed();
};

// The prepare-rename check and the rename both run in one runtime, in that order, with the same
// text, position and services.
Answers ask(const Project& project, const std::string& uri, const std::string& text, lsp::Position at,
            const std::string& new_name) {
  runtime::Runtime rt;
  Answers out;
  rt.block_on([&]() -> asio::awaitable<void> {
    const RenameServices services = project.services();
    out.prepared = co_await rust_rename_target(services, uri, text, at);
    out.renamed = co_await rename(services, uri, text, at, new_name);
  }());
  return out;
}

// A case's `^` marks the position asked about. Annotations strips the mark before the text is
// written.
struct Case {
  const char* name;
  const char* component;  // ^ the renamed name
  const char* new_name;
  const char* renamed;  // the component after the rename; nullptr: refused
  const char* refusal;  // the message of the refusal
  // Whether the name cannot be renamed to anything: prepare-rename refuses it already. Otherwise
  // only this new name is refused, which prepare-rename cannot know of.
  bool whatever_the_name = true;
};

// Only the first case sets `whatever_the_name` to false: `d` clashes, so prepare-rename succeeds
// and only the rename refuses. The macro case counts 1 unread use, the `{total}` inside the
// `shout!` string.
const Case kCases[] = {
    {"a local to a name declared after it, which a renamed use would reach",
     "[logic]\nlet co^unt: i32 = 5;\nlet d = count + 1;\nlet label = format!(\"{}\", count);\n\n[view]\n"
     "text \"{label} {d}\"\n",
     "d", nullptr, "`d` is already declared in this scope", false},
    {"the same local to a free name",
     "[logic]\nlet co^unt: i32 = 5;\nlet d = count + 1;\nlet label = format!(\"{}\", count);\n\n[view]\n"
     "text \"{label} {d}\"\n",
     "five",
     "[logic]\nlet five: i32 = 5;\nlet d = five + 1;\nlet label = format!(\"{}\", five);\n\n[view]\n"
     "text \"{label} {d}\"\n",
     nullptr},
    {"a local to a name only a handler's parameter has",
     "[logic]\nlet st^ep = 2;\n\n[view]\ncol\n    button on_press(move |n: i32| n + 1)\n    text "
     "\"{step}\"\n",
     "n", "[logic]\nlet n = 2;\n\n[view]\ncol\n    button on_press(move |n: i32| n + 1)\n    text \"{n}\"\n",
     nullptr},
    {"a field of a struct declared in [logic]",
     "[logic]\nstruct S { fi^eld: u8 }\nlet s = S { field: 1 };\nlet f = s.field;\n\n[view]\ntext \"{f}\"\n",
     "width",
     "[logic]\nstruct S { width: u8 }\nlet s = S { width: 1 };\nlet f = s.width;\n\n[view]\ntext \"{f}\"\n",
     nullptr},
    {"a field of the crate's struct that a local shares the name of, used by two components",
     "[logic]\nlet tally = Tally { hits: 1 };\nlet hits = tally.hi^ts;\n\n[view]\ntext \"{hits}\"\n", "count",
     "[logic]\nlet tally = Tally { count: 1 };\nlet hits = tally.count;\n\n[view]\ntext \"{hits}\"\n",
     nullptr},
    {"an attribute of a widget",
     "[logic]\nlet up = 1;\n\n[view]\ncol\n    button la^bel:\"up\"\n    text \"{up}\"\n", "caption", nullptr,
     "cannot rename `label`: it is markup here, not a name of the component's Rust code"},
    {"a local named in a macro call the engine does not read",
     "[logic]\nlet to^tal = 1;\nlet shown = shout!(\"{total}\");\n\n[view]\ntext \"{total}\"\n", "sum",
     nullptr,
     "cannot rename `total`: 1 of its uses in this component (inside a macro call, say) are not among the "
     "Rust "
     "engine's references"},
};

// Each case builds its own project holding Screen.rsx and Other.rsx, the second reading the crate
// field too.
TEST(RustRename, EachTargetRenamesKeepingMeaningsOrBothAnswersRefuseIt) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Annotations marked(c.component);
    Project project({{"Screen.rsx", marked.code()}, {"Other.rsx", std::string(kOther)}});
    const std::string uri = project.uri("src/Screen.rsx");
    const lsp::Position at{marked.point().line, marked.point().character};
    Answers answers = ask(project, uri, marked.code(), at, c.new_name);
    ASSERT_TRUE(answers.prepared.has_value());
    // If the target cannot be renamed at all, prepare-rename must give the rename's message and
    // must not blame the engine. Otherwise prepare-rename must succeed.
    if (c.refusal && c.whatever_the_name) {
      ASSERT_FALSE(answers.prepared->ok());
      EXPECT_EQ(answers.prepared->error().error.message, c.refusal);
      EXPECT_FALSE(answers.prepared->error().engine_unavailable);
    } else {
      EXPECT_TRUE(answers.prepared->ok()) << answers.prepared->error().error.message;
    }
    // A refused rename fails with the request-failed code and the same message. No edits are
    // checked.
    if (c.refusal) {
      ASSERT_FALSE(answers.renamed.ok());
      EXPECT_EQ(answers.renamed.error().code, lsp::kRequestFailed);
      EXPECT_EQ(answers.renamed.error().message, c.refusal);
      continue;
    }
    ASSERT_TRUE(answers.renamed.ok()) << answers.renamed.error().message;
    ASSERT_TRUE(answers.renamed.value().has_value());
    // Only Screen.rsx's edits are applied here. The edits to other files are checked by the next
    // test.
    const auto& changes = *answers.renamed.value()->changes;
    ASSERT_TRUE(changes.count(uri));
    EXPECT_EQ(applied(marked.code(), changes.at(uri)), c.renamed);
  }
}

// The crate's field is renamed where it is declared and in the other component that reads it.
TEST(RustRename, ACratesFieldIsRenamedInTheRustFileAndInEveryComponent) {
  Annotations marked(
      "[logic]\nlet tally = Tally { hits: 1 };\nlet hits = tally.hi^ts;\n\n[view]\ntext \"{hits}\"\n");
  Project project({{"Screen.rsx", marked.code()}, {"Other.rsx", std::string(kOther)}});
  Answers answers = ask(project, project.uri("src/Screen.rsx"), marked.code(),
                        {marked.point().line, marked.point().character}, "count");
  ASSERT_TRUE(answers.renamed.ok()) << answers.renamed.error().message;
  ASSERT_TRUE(answers.renamed.value().has_value());
  const auto& changes = *answers.renamed.value()->changes;
  ASSERT_TRUE(changes.count(project.uri("src/Other.rsx")));
  EXPECT_EQ(
      applied(std::string(kOther), changes.at(project.uri("src/Other.rsx"))),
      "[logic]\nlet tally = Tally { count: 2 };\nlet shown = tally.count + 1;\n\n[view]\ntext \"{shown}\"\n");
  ASSERT_TRUE(changes.count(project.uri("src/lib.rs")));
  std::string lib(kLib);
  // The first `hits` in the library is the field declaration. The macro text contains no `hits`,
  // so one replacement gives the expected file.
  lib.replace(lib.find("hits"), 4, "count");
  EXPECT_EQ(applied(std::string(kLib), changes.at(project.uri("src/lib.rs"))), lib);
}

// Without a Cargo project no engine can be asked: the check leaves the answer to the rename,
// which says why it cannot go on.
TEST(RustRename, WithoutAnEngineTheRenameSaysWhy) {
  // Card.rsx is written in a separate tree with no Cargo.toml. The project's engine covers only
  // its own tree.
  TempTree tree;
  const std::string text = "[logic]\nlet total = 1;\n\n[view]\ntext \"{total}\"\n";
  const std::string uri = *lsp::path_to_uri(tree.write("Card.rsx", text));
  Project project({});
  runtime::Runtime rt;
  Answers answers;
  rt.block_on([&]() -> asio::awaitable<void> {
    const RenameServices services = project.services();
    // Position (1, 5) lies inside `total`, which spans columns 4 to 8 of `let total = 1;`.
    answers.prepared = co_await rust_rename_target(services, uri, text, {1, 5});
    answers.renamed = co_await rename(services, uri, text, {1, 5}, "sum");
  }());
  // The check fails only with `engine_unavailable` set. The refusal message itself comes from the
  // rename, built by `no_engine` from the name.
  ASSERT_TRUE(answers.prepared && !answers.prepared->ok());
  EXPECT_TRUE(answers.prepared->error().engine_unavailable);
  ASSERT_FALSE(answers.renamed.ok());
  EXPECT_EQ(answers.renamed.error().message, rename_refusals::no_engine("total"));
}

}  // namespace
}  // namespace kovix::bridge
