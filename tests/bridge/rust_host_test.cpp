// Our Rust engine behind the bridge: the conversions of its answers into protocol values, the
// questions asked about a generated module of a project on disk, and the workspace load.

#include "bridge/rust_host.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/paths.hpp"
#include "support/temp_tree.hpp"

namespace kovix::bridge {
namespace {

namespace fs = std::filesystem;
using rust_engine::CompletionKind;
using rust_engine::LineIndex;
using rust_engine::TextRange;
using testing::TempTree;

// Several engine kinds share one protocol kind. Static maps to Constant, macro to Function, and
// local, self, value parameters and bindings all map to Variable.
TEST(Conversions, CompletionKinds) {
  using K = lsp::CompletionItemKind;
  const std::vector<std::pair<CompletionKind, K>> table = {
      {CompletionKind::kConstant, K::Constant},  {CompletionKind::kStatic, K::Constant},
      {CompletionKind::kEnum, K::Enum},          {CompletionKind::kEnumVariant, K::EnumMember},
      {CompletionKind::kStruct, K::Struct},      {CompletionKind::kField, K::Field},
      {CompletionKind::kFunction, K::Function},  {CompletionKind::kMacro, K::Function},
      {CompletionKind::kMethod, K::Method},      {CompletionKind::kLocal, K::Variable},
      {CompletionKind::kSelfParam, K::Variable}, {CompletionKind::kValueParam, K::Variable},
      {CompletionKind::kModule, K::Module},      {CompletionKind::kTrait, K::Interface},
      {CompletionKind::kTypeAlias, K::Class},    {CompletionKind::kOtherSymbol, K::Text},
      {CompletionKind::kBinding, K::Variable},   {CompletionKind::kBuiltinType, K::Class},
      {CompletionKind::kInferredType, K::Value}, {CompletionKind::kKeyword, K::Keyword},
      {CompletionKind::kSnippet, K::Snippet},    {CompletionKind::kUnresolvedReference, K::Reference},
      {CompletionKind::kExpression, K::Value},
  };
  for (const auto& [engine, protocol] : table) {
    // The engine kind's integer value identifies the failing row.
    EXPECT_EQ(completion_item_kind(engine), protocol) << static_cast<int>(engine);
  }
}

// The label comes from the item's second field, and its first field (`len()`) is not in the JSON.
// A missing detail or documentation leaves its key out. Kind 2 is Method and 22 is Struct in
// protocol numbering.
TEST(Conversions, CompletionItemsCarryTheLookupTextAndNothingExtra) {
  rust_engine::CompletionItem plain{"len()", "len", CompletionKind::kMethod, std::nullopt, std::nullopt};
  EXPECT_EQ(lsp::to_json(to_completion_item(plain)), nlohmann::json::parse(R"({"kind":2,"label":"len"})"));
  rust_engine::CompletionItem full{"Point {…}", "Point", CompletionKind::kStruct, "struct Point", "A point."};
  EXPECT_EQ(lsp::to_json(to_completion_item(full)),
            nlohmann::json::parse(
                R"({"detail":"struct Point","documentation":{"kind":"markdown","value":"A point."},
                                      "kind":22,"label":"Point"})"));
}

// Parameters are byte ranges into the signature. Range 7 to 16 is `left: i32` after the 7 bytes of
// `fn add(`, and 18 to 28 is `right: i32` after the comma and space.
TEST(Conversions, OneSignatureWithItsParametersCutFromTheLabel) {
  rust_engine::SignatureHelp help;
  help.signature = "fn add(left: i32, right: i32) -> i32";
  help.parameters = {{7, 16}, {18, 28}};
  help.active_parameter = 1;
  help.documentation = "Adds.";
  EXPECT_EQ(lsp::to_json(to_signature_help(help)), nlohmann::json::parse(R"({
    "activeParameter":1,"activeSignature":0,
    "signatures":[{"activeParameter":1,"label":"fn add(left: i32, right: i32) -> i32",
                   "parameters":[{"label":"left: i32"},{"label":"right: i32"}]}]})"));
  help.active_parameter.reset();
  // The signature is 36 bytes long, so range 30 to 99 is cut to 30 to 36, which is `-> i32`.
  help.parameters = {{30, 99}};  // a range past the text is cut at its end
  lsp::SignatureHelp cut = to_signature_help(help);
  EXPECT_FALSE(cut.active_parameter);
  EXPECT_EQ(std::get<std::string>(cut.signatures[0].parameters->at(0).label), "-> i32");
}

// An absent result and an empty text both give no hover. The engine's range {1, 2} is never
// carried into the hover.
TEST(Conversions, HoversAreMarkdownWithoutARange) {
  EXPECT_EQ(to_hover(std::nullopt), std::nullopt);
  EXPECT_EQ(to_hover(rust_engine::HoverResult{"", {1, 2}}), std::nullopt);
  std::optional<lsp::Hover> hover = to_hover(rust_engine::HoverResult{"```rust\nfn f()\n```", {1, 2}});
  ASSERT_TRUE(hover);
  EXPECT_EQ(lsp::to_json(*hover),
            nlohmann::json::parse(R"({"contents":{"kind":"markdown","value":"```rust\nfn f()\n```"}})"));
}

TEST(Conversions, InlayHintsInUtf16ColumnsWithTheirLabelsJoined) {
  // é (2 bytes), € (3), 😀 (4) and x: byte column 10 is UTF-16 column 5.
  const std::string text = "let v = 1;\n\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80x = 2;\n";
  const LineIndex index(text);
  std::vector<rust_engine::InlayHint> hints(4);
  hints[0].range = {11, 21};
  hints[0].label = {{": ", std::nullopt}, {"i32", std::nullopt}};
  hints[1].range = {21, 25};
  hints[1].placed_after = false;
  hints[1].kind = rust_engine::InlayKind::kParameter;
  hints[1].label = {{"n:", std::nullopt}};
  hints[1].pad_right = true;
  hints[2].range = {0, 3};
  hints[2].label = {{"", std::nullopt}, {"", std::nullopt}};  // empty: left out
  hints[3].range = {900, 901};                                // outside the text: (0, 0)
  hints[3].label = {{"far", std::nullopt}};
  // Hint 0 is placed after its range by default and takes its end, 21. Hint 1 is placed before and
  // takes its start, also 21, so both land at (1, 5). Hint 1 is a parameter hint, which gives 2
  // where hint 0 gives 1, and its right padding shows in the last field. Hint 2 has only empty
  // labels and is dropped. Hint 3 lies outside the text and lands at (0, 0).
  EXPECT_EQ(to_inlay_hints(hints, index, text), (std::vector<EngineInlayHint>{
                                                    {": i32", 1, 1, 5, false, false},
                                                    {"n:", 2, 1, 5, false, true},
                                                    {"far", 1, 0, 0, false, false},
                                                }));
}

TEST(Conversions, DiagnosticsOfTheModuleOnly) {
  const std::string text = "fn a() {\n    \xE2\x82\xAC = ;\n}\n";
  const LineIndex index(text);
  using rust_engine::Severity;
  std::vector<rust_engine::Diagnostic> found = {
      {3, "syntax-error", "Syntax Error: unexpected `=`", {17, 18}, Severity::kError},
      {4, "syntax-error", "elsewhere", {0, 1}, Severity::kError},
      {3, "unused", "a warning", {0, 2}, Severity::kWarning},
      {3, "style", "a weak warning", {0, 2}, Severity::kWeakWarning},
  };
  std::vector<lsp::Diagnostic> converted = engine_diagnostics_to_lsp(found, 3, index, text);
  ASSERT_EQ(converted.size(), 3u);
  EXPECT_EQ(lsp::to_json(converted[0]), nlohmann::json::parse(R"({
    "code":"syntax-error","message":"Syntax Error: unexpected `=`","severity":1,"source":"kovix-analyzer",
    "range":{"start":{"line":1,"character":6},"end":{"line":1,"character":7}}})"));
  EXPECT_EQ(converted[1].severity, lsp::DiagnosticSeverity::Warning);
  EXPECT_EQ(converted[2].severity, lsp::DiagnosticSeverity::Hint);
}

// The E0599 diagnostic has its last field set to true. It is kept only when the final argument is
// true, while the E0308 diagnostic is kept in both calls.
TEST(Conversions, WhatTheLibraryLacksOnlyFromTheCompilersRelease) {
  const std::string text = "fn a(v: Vec<u8>) { v.lenn(); let x: u8 = \"\"; }\n";
  const LineIndex index(text);
  using rust_engine::Severity;
  const std::vector<rust_engine::Diagnostic> found = {
      {3,
       "E0599",
       "no method named `lenn` found for struct `Vec<u8>` in the current scope",
       {21, 25},
       Severity::kError,
       true},
      {3, "E0308", "mismatched types\nexpected `u8`, found `&str`", {42, 44}, Severity::kError, false},
  };
  EXPECT_EQ(engine_diagnostics_to_lsp(found, 3, index, text, true).size(), 2u);
  std::vector<lsp::Diagnostic> other_release = engine_diagnostics_to_lsp(found, 3, index, text, false);
  ASSERT_EQ(other_release.size(), 1u);
  EXPECT_EQ(other_release[0].message, "mismatched types\nexpected `u8`, found `&str`");
}

// A Cargo project on disk with a generated module beside its sources, loaded without cargo.
struct Project {
  TempTree tree;
  fs::path module;
  std::unique_ptr<RustEngineHost> host;

  Project() {
    tree.write("Cargo.toml", "[package]\nname = \"app\"\nversion = \"0.1.0\"\n");
    tree.write("src/lib.rs", "pub mod model;\npub use model::*;\n");
    tree.write("src/model.rs",
               "/// A point.\npub struct Point {\n    pub x: i32,\n    pub y: i32,\n}\n\n"
               "pub fn add(left: i32, right: i32) -> i32 {\n    left + right\n}\n");
    // The generated module lives under `.kovix/build` and reaches the crate's items through `use
    // super::*`.
    module = tree.write(".kovix/build/card.rs",
                        "use super::*;\n"
                        "pub fn card() {\n"
                        "    let origin = Point { x: 1, y: 2 };\n"
                        "    let total = add(origin.x, 3);\n"
                        "    let shown = total;\n"
                        "}\n");
    rust_engine::LoadOptions options;
    options.use_cargo = false;
    auto loaded = rust_engine::load_workspace(tree.root(), options);
    EXPECT_TRUE(loaded.ok());
    // On a failed load `host` stays null, so each test checks it before asking anything.
    if (loaded.ok()) host = std::make_unique<RustEngineHost>(std::move(loaded).value());
  }
  std::string text() const { return *read_text_file(module); }
  // The question asked about the module holding `text`, as a request asks it.
  template <typename Question>
  auto ask(Question question, std::string text, std::uint32_t offset = 0) {
    const EngineFileId id = *engine_file_id(*host, module);
    host->set_file_text(id, std::move(text));
    return question(host->snapshot(), rust_engine::FilePosition{id, offset});
  }
  // `text()` rereads the module from disk, so offsets refer to the saved text. The needle must
  // occur in it.
  std::uint32_t offset_of(std::string_view needle, std::uint32_t plus = 0) const {
    return static_cast<std::uint32_t>(text().find(needle)) + plus;
  }
};

TEST(RustEngineHost, AnswersQuestionsAboutAGeneratedModule) {
  Project p;
  ASSERT_TRUE(p.host);
  ASSERT_TRUE(engine_file_id(*p.host, p.module));

  auto definition = p.ask(questions::definition, p.text(), p.offset_of("Point {"));
  ASSERT_TRUE(definition);
  EXPECT_EQ(*definition, (std::vector<EngineLocation>{{p.tree / "src/model.rs", {{1, 11}, {1, 16}}, 0, 0}}));

  auto references = p.ask(questions::references, p.text(), p.offset_of("total;", 1));
  ASSERT_TRUE(references);
  const std::uint32_t declaration = p.offset_of("total =");
  const std::uint32_t use = p.offset_of("total;");
  // In the module, the last two fields are byte offsets of each occurrence, each spanning the 5
  // bytes of `total`.
  EXPECT_EQ(*references, (std::vector<EngineLocation>{
                             {p.module, {{3, 8}, {3, 13}}, declaration, declaration + 5},
                             {p.module, {{4, 16}, {4, 21}}, use, use + 5},
                         }));

  auto hover = p.ask(questions::hover, p.text(), p.offset_of("add(", 1));
  ASSERT_TRUE(hover);
  EXPECT_NE(
      std::get<lsp::MarkupContent>(hover->contents).value.find("pub fn add(left: i32, right: i32) -> i32"),
      std::string::npos);

  // Offset 2 into `, 3)` lands on the `3`, so the second parameter, index 1, is active.
  auto help = p.ask(questions::signature_help, p.text(), p.offset_of(", 3)", 2));
  ASSERT_TRUE(help);
  EXPECT_EQ(help->active_parameter, 1u);
  EXPECT_EQ(help->signatures.at(0).parameters->size(), 2u);

  // Completion after a dot, on a text that differs from the file on disk.
  std::string typed = p.text();
  // The inserted line exists only in the text passed in. Offset 7 past `origin.` asks for members,
  // and the only answers are the fields x and y.
  typed.insert(typed.find("    let shown"), "    origin.\n");
  std::vector<lsp::CompletionItem> items =
      p.ask(questions::completions, typed, static_cast<std::uint32_t>(typed.find("origin.\n") + 7));
  std::vector<std::string> labels;
  for (const auto& item : items) labels.push_back(item.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"x", "y"}));

  std::vector<EngineInlayHint> hints = p.ask(questions::inlay_hints, p.text());
  ASSERT_FALSE(hints.empty());
  EXPECT_EQ(hints[0], (EngineInlayHint{": Point", 1, 2, 14, false, false}));
}

TEST(RustEngineHost, DiagnosticsOfTheTextItWasLastGiven) {
  Project p;
  ASSERT_TRUE(p.host);
  const EngineFileId id = *engine_file_id(*p.host, p.module);
  // The module as loaded has no errors, so diagnostics start empty.
  EXPECT_TRUE(p.host->file_diagnostics(id).empty());
  p.host->set_file_text(id, "pub fn card() {\n    let x = ;\n}\n");
  std::vector<lsp::Diagnostic> found = p.host->file_diagnostics(id);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].code, lsp::NumberOrString(std::string("syntax-error")));
  EXPECT_EQ(found[0].severity, lsp::DiagnosticSeverity::Error);
  EXPECT_EQ(found[0].range.start.line, 1u);
}

// The last field of Package marks members. A path under a non-member vendored package inside the
// member is excluded, but a member nested inside that vendored package is included again. The
// nearest enclosing package decides, and relative paths are never in the workspace.
TEST(RustEngineHost, WorkspaceFilesAreThoseOfMemberPackages) {
  rust_engine::LoadedWorkspace workspace;
  workspace.host = std::make_unique<rust_engine::AnalysisHost>();
  rust_engine::Package member{"app", "/w", {}, {}, true};
  rust_engine::Package vendored{"vendored", "/w/vendor/dep", {}, {}, false};
  rust_engine::Package outside{"shared", "/shared", {}, {}, false};
  rust_engine::Package nested{"tool", "/w/vendor/dep/tool", {}, {}, true};
  workspace.model.packages = {member, vendored, outside, nested};
  RustEngineHost host(std::move(workspace));
  const std::vector<std::pair<const char*, bool>> cases = {
      {"/w/src/lib.rs", true},
      {"/w/.kovix/build/card.rs", true},
      {"/w/vendor/dep/src/lib.rs", false},
      {"/w/vendor/dep/tool/src/main.rs", true},
      {"/shared/src/lib.rs", false},
      {"/elsewhere/x.rs", false},
      {"relative.rs", false},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(host.in_workspace(path), expected) << path;
}

// A component's module generated after the load joins the crate as a child of its root, as the
// load attaches those it finds, and leaves it again when it is removed.
TEST(RustEngineHost, AModuleGeneratedAfterTheLoadJoinsTheCrate) {
  Project p;
  ASSERT_TRUE(p.host);
  const fs::path panel = p.tree / ".kovix/build/panel.rs";
  const std::string text = "use super::*;\npub fn panel() -> i32 {\n    add(1, 2)\n}\n";
  ASSERT_FALSE(engine_file_id(*p.host, panel));
  std::optional<EngineFileId> id = p.host->add_file(panel, text);
  ASSERT_TRUE(id);
  EXPECT_EQ(engine_file_id(*p.host, panel), id);
  auto at_add = rust_engine::FilePosition{*id, static_cast<std::uint32_t>(text.find("add(") + 1)};
  auto definition = questions::definition(p.host->snapshot(), at_add);
  ASSERT_TRUE(definition);
  EXPECT_EQ(*definition, (std::vector<EngineLocation>{{p.tree / "src/model.rs", {{6, 7}, {6, 10}}, 0, 0}}));
  // The other module sees it beside itself.
  std::string card = p.text();
  // The 18 bytes replaced are exactly `let shown = total;`.
  card.replace(card.find("let shown = total;"), 18, "let shown = super::panel::panel();");
  auto from_card = p.ask(questions::definition, card, static_cast<std::uint32_t>(card.find("panel();") + 1));
  ASSERT_TRUE(from_card);
  EXPECT_EQ(from_card->size(), 1u);

  EXPECT_TRUE(p.host->remove_file(panel));
  // The second removal finds no text and returns false.
  EXPECT_FALSE(p.host->remove_file(panel)) << "no text of it any more";
  auto gone = p.ask(questions::definition, card, static_cast<std::uint32_t>(card.find("panel();") + 1));
  // After removal the lookup may give no answer or an empty one, and both count as gone.
  EXPECT_TRUE(!gone || gone->empty());
}

TEST(RustEngineHost, TakesTheFilesALoadWouldRead) {
  rust_engine::LoadedWorkspace workspace;
  workspace.host = std::make_unique<rust_engine::AnalysisHost>();
  workspace.model.root = "/w";
  rust_engine::Package member{"app", "/w", {}, {}, true};
  rust_engine::Package vendored{"vendored", "/w/vendor/dep", {}, {}, false, true};
  rust_engine::Package outside{"shared", "/shared", {}, {}, false};
  rust_engine::Package registry{"serde", "/home/u/.cargo/registry/serde", {}, {}, false, true};
  workspace.model.packages = {member, vendored, outside, registry};
  RustEngineHost host(std::move(workspace));
  // Packages whose sixth field is true, the vendored one and the registry one, are left out of the
  // package directories.
  EXPECT_EQ(host.package_dirs(), (std::vector<fs::path>{"/w", "/shared"}));
  // Only `.rs` files under a listed directory are taken, at any depth. Paths under `target` and
  // `.git` are excluded, as are other file types and relative paths.
  const std::vector<std::pair<const char*, bool>> cases = {
      {"/w/src/lib.rs", true},
      {"/w/src/deep/er/mod.rs", true},
      {"/w/tools/x.rs", true},
      {"/shared/src/lib.rs", true},
      {"/w/src/notes.md", false},
      {"/w/target/debug/build/out.rs", false},
      {"/w/.git/x.rs", false},
      {"/w/vendor/dep/src/lib.rs", false},
      {"/home/u/.cargo/registry/serde/src/lib.rs", false},
      {"/elsewhere/x.rs", false},
      {"relative.rs", false},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(host.takes_file(path), expected) << path;
}

TEST(LoadRustWorkspace, AManifestThatIsNotTomlFailsWithItsCauses) {
  TempTree tree;
  tree.write("Cargo.toml", "[package\nname = \"app\"\n");
  tree.write("src/lib.rs", "pub fn f() {}\n");
  auto loaded = load_rust_workspace(tree.root(), nullptr);
  ASSERT_FALSE(loaded.ok());
  const std::vector<std::string>& chain = loaded.error().chain;
  ASSERT_EQ(chain.size(), 3u);
  EXPECT_EQ(chain[0], "cannot load the Cargo workspace at " + tree.root().string());
  EXPECT_EQ(chain[1], "cannot parse " + (tree / "Cargo.toml").string());
  EXPECT_NE(chain[2].find("at line 1"), std::string::npos) << chain[2];

  TempTree empty;
  auto missing = load_rust_workspace(empty.root(), nullptr);
  ASSERT_FALSE(missing.ok());
  // With no manifest at all, the second cause says it cannot be read rather than parsed.
  EXPECT_EQ(missing.error().chain.at(1), "cannot read " + (empty / "Cargo.toml").string());
}

TEST(LoadRustWorkspace, TheLibraryLineNamesItsVersionAndADifferentRustc) {
  struct Case {
    std::optional<std::string> version;
    std::optional<std::string> rustc;
    std::string line;
  };
  const std::string from = "rust engine: standard library ";
  // A note about the rustc on PATH appears only when its version text differs from the library's.
  // There is no note when rustc is absent, and none when the library version is unknown, even if a
  // rustc exists.
  const Case cases[] = {
      {"1.63.0", "rustc 1.95.0 (59807616e 2026-04-14)",
       from + "1.63.0 from /usr/src/library, a different release from the rustc 1.95.0 (59807616e "
              "2026-04-14) on PATH"},
      {"1.95.0 (59807616e 2026-04-14)", "rustc 1.95.0 (59807616e 2026-04-14)",
       from + "1.95.0 (59807616e 2026-04-14) from /usr/src/library"},
      {"1.63.0", std::nullopt, from + "1.63.0 from /usr/src/library"},
      {std::nullopt, "rustc 1.95.0", from + "of no known version from /usr/src/library"},
  };
  for (const Case& c : cases) EXPECT_EQ(library_message("/usr/src/library", c.version, c.rustc), c.line);
}

TEST(LoadRustWorkspace, TakesInTheGeneratedModules) {
  Project p;
  // The callback receives progress messages and ignores them. The generated module and the crate's
  // own source must both be in the loaded engine.
  auto loaded = load_rust_workspace(p.tree.root(), [](std::string_view) {});
  ASSERT_TRUE(loaded.ok()) << describe(loaded.error());
  EXPECT_TRUE(engine_file_id(*loaded.value(), p.module));
  EXPECT_TRUE(engine_file_id(*loaded.value(), p.tree / "src/model.rs"));
  EXPECT_TRUE(loaded.value()->in_workspace(p.tree / "src/model.rs"));
}

}  // namespace
}  // namespace kovix::bridge
