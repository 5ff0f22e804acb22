/*
 * Tests how errors raised in generated Rust modules are turned into diagnostics on component
 * lines. Rust string literals are decoded first. Each `compile_error!` whose argument is a plain
 * literal is then placed on the component line its module line maps to. Those diagnostics are
 * merged with the engine's own, dropping repeats. The diagnostics tests pass three things: a
 * module text, a line map with one entry per module line, and the component text. The last test
 * runs the real generator on a file inside a temporary Cargo tree.
 */
#include "bridge/generator_errors.hpp"

#include <gtest/gtest.h>

#include "bridge/generate.hpp"
#include "support/temp_tree.hpp"

namespace kovix::bridge {
namespace {

// `length` is the number of bytes the literal uses, counting both quotes and no text after them.
// For example, `"abc") rest` decodes to abc with length 5. `"\x41"` is 6 bytes and decodes to A.
TEST(DecodeRustStringLiteral, EscapesAndMalformedLiterals) {
  struct Case {
    const char* name;
    std::string_view literal;
    std::optional<std::string> value;
    std::size_t length;
  } cases[] = {
      {"plain", R"("abc") rest)", "abc", 5},
      {"quote and backslash", R"("a\"b\\c")", "a\"b\\c", 9},
      {"control escapes", R"("\n\t\r\0")", std::string("\n\t\r\0", 4), 10},
      {"byte escape", R"("\x41")", "A", 6},
      {"unicode escape", R"("\u{2014}\u{1_F600}")", "\u2014\U0001F600", 20},
      {"line continuation", "\"a\\\n    b\"", "ab", 10},
      {"backquotes stay", "\"`x` is not\"", "`x` is not", 12},
      {"unterminated", R"("abc)", std::nullopt, 0},
      {"no literal", "message", std::nullopt, 0},
      {"unknown escape", R"("\q")", std::nullopt, 0},
      {"byte escape above ASCII", R"("\xff")", std::nullopt, 0},
      {"surrogate", R"("\u{d800}")", std::nullopt, 0},
      {"empty unicode escape", R"("\u{}")", std::nullopt, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<DecodedLiteral> decoded = decode_rust_string_literal(c.literal);
    // A refused literal must be refused in every case, so its value and length are never compared.
    ASSERT_EQ(decoded.has_value(), c.value.has_value());
    if (!decoded) continue;
    EXPECT_EQ(decoded->value, *c.value);
    EXPECT_EQ(decoded->length, c.length);
  }
}

TEST(GeneratorDiagnostics, EachStringCompileErrorOnItsComponentLine) {
  const std::string module =
      "fn a() {\n"                                                                    // 0 -> none
      "    compile_error!(\"`size` is not an attribute of `col`\");\n"                // 1 -> 3
      "    let x = move || compile_error!(\"cannot bake \\\"a.svg\\\"\");\n"          // 2 -> none: from 1
      "    // compile_error!(\"a comment\");\n"                                       // 3 -> 4
      "    compile_error!(concat!(\"not\", \"a literal\"));\n"                        // 4 -> 4
      "    compile_error!(\"é\"); compile_error!(\"two\"); compile_error!(\"é\");\n"  // 5 -> 5: once each
      "}\n";
  // The map has seven entries, one for each module line including the closing brace.
  const codegen::LineMap line_map = {std::nullopt, 3, std::nullopt, 4, 4, 5, std::nullopt};
  const std::string component = "[view]\ncol\n    row\n        col size:1\n  x\n    éé\n";
  std::vector<lsp::Diagnostic> found = generator_diagnostics(module, line_map, component);
  ASSERT_EQ(found.size(), 4u);
  struct Want {
    const char* message;
    std::uint32_t line;
    std::uint32_t end;  // UTF-16 length of the component line
  } want[] = {
      {"`size` is not an attribute of `col`", 3, 18},
      {"cannot bake \"a.svg\"", 3, 18},
      {"é", 5, 6},
      {"two", 5, 6},
  };
  for (std::size_t i = 0; i < found.size(); ++i) {
    SCOPED_TRACE(want[i].message);
    EXPECT_EQ(found[i].message, want[i].message);
    EXPECT_EQ(found[i].severity, lsp::DiagnosticSeverity::Error);
    EXPECT_EQ(found[i].range.start, (lsp::Position{want[i].line, 0}));
    EXPECT_EQ(found[i].range.end, (lsp::Position{want[i].line, want[i].end}));
  }
}

TEST(GeneratorDiagnostics, LinesBeforeAnyMappedLineGoToTheFirstLine) {
  std::vector<lsp::Diagnostic> found =
      generator_diagnostics("compile_error!(\"x\");\n", {std::nullopt}, "[view]\n");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].range.start.line, 0u);
  EXPECT_EQ(found[0].range.end.character, 6u);
  // An empty map and an empty component still yield the diagnostic rather than dropping it.
  EXPECT_TRUE(generator_diagnostics("compile_error!(\"x\");\n", {}, "").size() == 1);
}

// The engine list repeats (2, "bad"), which is dropped. (3, "bad") differs from (3, "worse") by
// message, so it is kept after the generator's own entries.
TEST(MergeGeneratorErrors, AnEngineRepeatIsPublishedOnce) {
  auto diagnostic = [](std::uint32_t line, std::string message) {
    lsp::Diagnostic d;
    d.range = {{line, 0}, {line, 5}};
    d.message = std::move(message);
    return d;
  };
  std::vector<lsp::Diagnostic> merged =
      merge_generator_errors({diagnostic(2, "bad"), diagnostic(3, "worse")},
                             {diagnostic(2, "bad"), diagnostic(3, "bad"), diagnostic(4, "engine")});
  std::vector<std::pair<std::uint32_t, std::string>> got;
  for (const lsp::Diagnostic& d : merged) got.emplace_back(d.range.start.line, d.message);
  EXPECT_EQ(got, (std::vector<std::pair<std::uint32_t, std::string>>{
                     {2, "bad"}, {3, "worse"}, {3, "bad"}, {4, "engine"}}));
}

// What the generator itself writes is found: an unknown attribute and a bad preview surface.
TEST(GeneratorDiagnostics, FindsTheGeneratorsOwnErrors) {
  testing::TempTree tree;
  tree.write("Cargo.toml", "[package]\nname = \"p\"\n");
  const std::string text =
      "[view]\n"
      "col\n"
      "    text \"a\" bogus:1\n"
      "[preview \"small\" surface:wide]\n"
      "col\n";
  const auto component = tree.write("src/card.rsx", text);
  // The text is passed alongside the path, so generation reads it from this argument as well as
  // from the written file.
  std::optional<GeneratedComponent> generated = generate_component(component, text, std::nullopt);
  ASSERT_TRUE(generated);
  std::vector<lsp::Diagnostic> found = generator_diagnostics(generated->text, generated->line_map, text);
  std::vector<std::pair<std::uint32_t, std::string>> got;
  for (const lsp::Diagnostic& d : found) got.emplace_back(d.range.start.line, d.message);
  EXPECT_EQ(got, (std::vector<std::pair<std::uint32_t, std::string>>{
                     {2, "`bogus` is not an attribute of `text`"},
                     {3, "[preview] surface: expects WIDTHxHEIGHT, e.g. surface:360x240 (got wide)"}}))
      << generated->text;
}

}  // namespace
}  // namespace kovix::bridge
