#include "features/code_actions.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "component/checks.hpp"
#include "component/parser.hpp"
#include "protocol/records.hpp"
#include "protocol/text.hpp"
#include "support/annotations.hpp"

namespace kovix::features {
namespace {

using kovix::testing::Annotations;

constexpr const char* kUri = "file:///app/card.rsx";

lsp::Diagnostic diagnostic(std::string message) {
  lsp::Diagnostic d;
  d.range = {{3, 0}, {3, 4294967295u}};
  d.severity = lsp::DiagnosticSeverity::Error;
  d.message = std::move(message);
  return d;
}

// The single text edit of a fix's workspace edit.
const lsp::TextEdit& only_edit(const lsp::CodeAction& action) {
  static const lsp::TextEdit none;
  if (!action.edit || !action.edit->changes || action.edit->changes->size() != 1 ||
      action.edit->changes->begin()->first != kUri || action.edit->changes->begin()->second.size() != 1) {
    ADD_FAILURE() << "expected one edit for " << kUri;
    return none;
  }
  return action.edit->changes->begin()->second.front();
}

std::string apply(std::string text, const lsp::TextEdit& edit) {
  const auto start = lsp::position_to_offset(text, edit.range.start);
  const auto end = lsp::position_to_offset(text, edit.range.end);
  if (!start || !end) {
    // An insertion at the end of the text may sit on a line the text does not have yet.
    text += edit.new_text;
    return text;
  }
  text.replace(*start, *end - *start, edit.new_text);
  return text;
}

TEST(NameAfterPrefix, Cases) {
  EXPECT_EQ(name_after_prefix("Style class `@card` is not defined in [style]", "Style class `@"), "card");
  EXPECT_EQ(name_after_prefix("warning: Style class `@a-b` x", "Style class `@"), "a-b");
  EXPECT_EQ(name_after_prefix("Style class `@card is not defined", "Style class `@"), std::nullopt);
  EXPECT_EQ(name_after_prefix("Unknown colour `x`", "Unknown color `"), std::nullopt);
  EXPECT_EQ(name_after_prefix("Style class `@` is not defined", "Style class `@"), "");
}

// ^ marks where the new text must go.
struct InsertionCase {
  const char* name;
  const char* annotated;
  const char* inserted;  // for the class `card`
};

TEST(StyleClassFix, InsertionPoints) {
  const InsertionCase cases[] = {
      {"after the last non-blank line of [style]",
       "[style]\nprimary: #fff\n@chip\n    pad: 4^\n\n\n[view]\ncol\n", "\n\n@card"},
      {"empty [style] section: right after its header", "[style]^\n\n[view]\ncol\n", "\n@card"},
      {"[style] at the end of the text", "[logic]\nlet a = 1;\n[style]\nk: 1^", "\n\n@card"},
      {"[style] section ending at a preview header", "[style]\nk: 1^\n[preview \"A\"]\ncol\n", "\n\n@card"},
      {"only the first [style] section counts", "[style]\nk: 1^\n[view]\ncol\n[style]\nz: 2\n", "\n\n@card"},
      {"no [style]: a new section before [view]", "[logic]\nlet a = 1;\n^[view]\ncol\n",
       "[style]\n@card\n\n"},
      {"no [style], no [view]: before the first preview header",
       "[logic]\nlet a = 1;\n\n^  [preview \"A\"]\ncol\n", "[style]\n@card\n\n"},
      {"no sections at all: appended after the last line", "[logic]\nfn a() {}^\n", "\n[style]\n@card\n"},
      {"empty text", "^", "\n[style]\n@card\n"},
      {"non-ASCII line end in UTF-16 units", "[style]\nname: \"é😀\"^\n[view]\n", "\n\n@card"},
      {"[style] after a byte-order mark", "\xEF\xBB\xBF[style]\nk: 1^\n[view]\n", "\n\n@card"},
      {"a new section after a byte-order mark", "\xEF\xBB\xBF^[view]\ncol\n", "[style]\n@card\n\n"},
      // The new lines end as the line they go on does.
      {"a CRLF [style] line", "[style]\r\nk: 1^\r\n[view]\r\n", "\r\n\r\n@card"},
      {"an LF line in a CRLF document", "[style]\r\nk: 1^\n[view]\r\n", "\n\n@card"},
      {"before a CRLF [view] line", "[logic]\r\n^[view]\r\ncol\r\n", "[style]\r\n@card\r\n\r\n"},
      {"after a last CRLF line", "[logic]\r\nfn a() {}^\r\n", "\r\n[style]\r\n@card\r\n"},
      {"a last line without a line end in a CRLF document", "[logic]\r\nfn a() {}^",
       "\r\n[style]\r\n@card\r\n"},
  };
  for (const auto& c : cases) {
    const Annotations a(c.annotated);
    const auto actions =
        code_actions(a.code(), kUri, {diagnostic("Style class `@card` is not defined in [style]")});
    ASSERT_EQ(actions.size(), 1u) << c.name;
    const auto& edit = only_edit(actions[0]);
    const lsp::Position at{a.point().line, a.point().character};
    EXPECT_EQ(edit.range, (lsp::Range{at, at})) << c.name;
    EXPECT_EQ(edit.new_text, c.inserted) << c.name;
    // No line of the document is left holding white space only.
    const std::string fixed = apply(a.code(), edit);
    std::size_t start = 0;
    while (start <= fixed.size()) {
      const std::size_t end = std::min(fixed.find('\n', start), fixed.size());
      std::string_view line = std::string_view(fixed).substr(start, end - start);
      if (line.ends_with('\r')) line.remove_suffix(1);
      EXPECT_FALSE(!line.empty() && line.find_first_not_of(" \t") == std::string_view::npos)
          << c.name << ": line `" << line << "` of\n"
          << fixed;
      start = end + 1;
    }
  }
}

TEST(CodeActions, RecordsOfTheFixes) {
  const std::string text = "[style]\n[view]\nbox @card color:accent\n";
  const auto class_diagnostic = diagnostic("Style class `@card` is not defined in [style]");
  const auto color_diagnostic =
      diagnostic("Unknown color `accent` — not in [style] constants or theme fields");
  const auto actions =
      code_actions(text, kUri, {diagnostic("something else"), class_diagnostic, color_diagnostic});
  ASSERT_EQ(actions.size(), 2u);

  EXPECT_EQ(actions[0].title, "Create style class `@card` in [style]");
  EXPECT_EQ(actions[0].kind, "quickfix");
  EXPECT_EQ(actions[0].diagnostics, std::vector<lsp::Diagnostic>{class_diagnostic});
  EXPECT_EQ(actions[0].is_preferred, true);
  EXPECT_FALSE(actions[0].command || actions[0].disabled || actions[0].data);
  EXPECT_EQ(only_edit(actions[0]).new_text, "\n@card");

  EXPECT_EQ(actions[1].title, "Add `accent` as a [style] constant");
  EXPECT_EQ(actions[1].diagnostics, std::vector<lsp::Diagnostic>{color_diagnostic});
  EXPECT_EQ(only_edit(actions[1]).new_text, "\naccent: #000000");
  EXPECT_EQ(only_edit(actions[1]).range, (lsp::Range{{0, 7}, {0, 7}}));
}

TEST(CodeActions, WhatGivesNoFix) {
  const std::string text = "[view]\ncol\n";
  EXPECT_TRUE(code_actions(text, kUri, {}).empty());
  EXPECT_TRUE(code_actions(text, kUri, {diagnostic("Style class `@card is not defined")}).empty());
  EXPECT_TRUE(code_actions(text, kUri, {diagnostic("Style class `@` is not defined in [style]")}).empty());
  EXPECT_TRUE(code_actions(text, kUri, {diagnostic("unknown widget `Foo`")}).empty());
  // The words may stand anywhere in the message.
  EXPECT_EQ(
      code_actions(text, kUri, {diagnostic("kovix: Style class `@x` is not defined in [style]")}).size(), 1u);
  // Two findings for the same class give two fixes, each with its own insertion.
  const auto twice = code_actions(text, kUri,
                                  {diagnostic("Style class `@x` is not defined in [style]"),
                                   diagnostic("Style class `@x` is not defined in [style]")});
  ASSERT_EQ(twice.size(), 2u);
  EXPECT_EQ(only_edit(twice[0]), only_edit(twice[1]));
}

// The fixes built from the checks' own messages resolve those findings once applied.
TEST(CodeActions, FixesResolveTheFindingsOfTheChecks) {
  const char* texts[] = {
      "[logic]\nlet a = 1;\n[view]\ncol\n    box @card color:accent\n",
      "[logic]\nlet a = 1;\n[style]\nprimary: #fff\n\n[view]\ncol\n    box @card color:accent\n",
      "[style]\n[view]\nbox @card color:accent\n[preview \"P\"]\nbox\n",
  };
  component::ThemeContext theme;
  theme.struct_name = "AppTheme";
  for (const char* original : texts) {
    std::string text = original;
    int applied = 0;
    for (int round = 0; round < 4; ++round) {
      auto parsed = component::parse_component(text);
      ASSERT_TRUE(parsed.ok()) << text << "\n" << parsed.error().message;
      const auto findings = component::check_component(parsed.value(), &theme, nullptr);
      if (findings.empty()) break;
      const auto actions = code_actions(text, kUri, {diagnostic(findings.front().message)});
      ASSERT_EQ(actions.size(), 1u) << findings.front().message;
      text = apply(text, only_edit(actions[0]));
      ++applied;
    }
    EXPECT_EQ(applied, 2) << original;
    auto parsed = component::parse_component(text);
    ASSERT_TRUE(parsed.ok()) << text << "\n" << parsed.error().message;
    EXPECT_TRUE(component::check_component(parsed.value(), &theme, nullptr).empty()) << text;
  }
}

}  // namespace
}  // namespace kovix::features
