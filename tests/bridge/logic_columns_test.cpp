// A `[logic]` line and the generated line written from it line up token by token: every
// identifier of the component line is found at its copy in the generated line, and the copy's
// range maps back onto the identifier, for each kind of line the generator writes.

#include "bridge/logic_columns.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace kovix::bridge {
namespace {

struct Case {
  std::string_view kind;
  std::string component;
  std::string generated;
  // Each identifier of the component line (in order) with the name its copy has.
  std::vector<std::pair<std::string_view, std::string_view>> names;
};

// The byte column of the n-th whole-word occurrence, from `from` on.
std::size_t find_word(std::string_view line, std::string_view word, std::size_t from) {
  auto is_word = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  };
  for (std::size_t pos = line.find(word, from); pos != std::string_view::npos;
       pos = line.find(word, pos + 1)) {
    const bool before = pos == 0 || !is_word(line[pos - 1]);
    const bool after = pos + word.size() >= line.size() || !is_word(line[pos + word.size()]);
    if (before && after) return pos;
  }
  return std::string_view::npos;
}

// UTF-16 units of the line's first `bytes` bytes.
std::uint32_t utf16(std::string_view line, std::size_t bytes) {
  std::uint32_t units = 0;
  for (std::size_t i = 0; i < bytes; ++i) {
    const auto b = static_cast<unsigned char>(line[i]);
    if ((b & 0xC0) != 0x80) units += b >= 0xF0 ? 2 : 1;
  }
  return units;
}

TEST(LogicColumns, EveryIdentifierMapsOntoItsCopyAndBack) {
  const Case cases[] = {
      {"moved use",
       "use crate::model::{Point, add};",
       "#[allow(unused_imports)] use crate::model::{Point, add};",
       {{"use", "use"}, {"crate", "crate"}, {"model", "model"}, {"Point", "Point"}, {"add", "add"}}},
      {"props struct line",
       "pub struct Props {",
       "pub struct CardProps {",
       {{"pub", "pub"}, {"Props", "CardProps"}}},
      {"props field with a default",
       "    pub label: String = \"Hi\".to_string(),",
       "    pub label: String,",
       {{"label", "label"}, {"String", "String"}}},
      {"rewritten capture",
       "let on_add = move || count.set(count.get() + step);",
       "    let on_add = move || count_rsx_mv.set(count_rsx_mv.get() + step);",
       {{"on_add", "on_add"},
        {"count", "count_rsx_mv"},
        {"set", "set"},
        {"count", "count_rsx_mv"},
        {"get", "get"},
        {"step", "step"}}},
      {"closure wrapped in a clone block",
       "    .on_press(move || count.set(1))",
       "        .on_press({ let count_rsx_mv = count.clone(); move || count_rsx_mv.set(1) })",
       {{"on_press", "on_press"}, {"move", "move"}, {"count", "count_rsx_mv"}, {"set", "set"}}},
      {"hot-reloadable signal",
       "let count = signal(0);",
       "    let count = kovix::hot_signal_auto!(\"card::count\", 0);",
       {{"count", "count"}}},
      {"plain statement after non-ASCII text",
       "let s = \"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\"; let n = s.len();",
       "    let s = \"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\"; let n = s.len();",
       {{"s", "s"}, {"n", "n"}, {"s", "s"}, {"len", "len"}}},
      {"continuation line",
       "    .map(|item| item.price)",
       "        .map(|item| item.price)",
       {{"map", "map"}, {"item", "item"}, {"item", "item"}, {"price", "price"}}},
  };
  const codegen::LineMap map = {0};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    std::size_t from = 0;
    std::size_t generated_from = 0;
    for (const auto& [name, copy] : c.names) {
      SCOPED_TRACE(name);
      const std::size_t at = find_word(c.component, name, from);
      ASSERT_NE(at, std::string::npos);
      from = at + name.size();
      const std::size_t copy_at = find_word(c.generated, copy, generated_from);
      ASSERT_NE(copy_at, std::string::npos);
      generated_from = copy_at + copy.size();
      // The generated copy is the one named in the expected order, not an earlier one.
      const std::uint32_t start = utf16(c.component, at);
      for (std::uint32_t inside : {start, start + static_cast<std::uint32_t>(name.size()) / 2}) {
        const std::optional<lsp::Position> forwarded =
            forward_logic_position(map, c.generated, c.component, {0, inside});
        ASSERT_TRUE(forwarded.has_value());
        const std::uint32_t copy_start = utf16(c.generated, copy_at);
        EXPECT_GE(forwarded->character, copy_start);
        EXPECT_LT(forwarded->character, copy_start + copy.size());
      }
      const lsp::Range copy_range{{0, utf16(c.generated, copy_at)},
                                  {0, utf16(c.generated, copy_at + copy.size())}};
      const lsp::Range expected{{0, start}, {0, utf16(c.component, at + name.size())}};
      EXPECT_EQ(logic_range_to_component(c.generated, 0, c.component, 0, copy_range, false), expected);
    }
  }
}

TEST(LogicColumns, PositionsOffTheTokens) {
  // Between tokens and past the end the distance to the nearest token before is kept.
  const std::vector<ColumnPiece> pieces =
      align_logic_line("let x = move || n;", "    let x = { let n_rsx_mv = n.clone(); move || n_rsx_mv };");
  EXPECT_EQ(component_to_generated_column(pieces, 18), 59u);
  EXPECT_EQ(generated_to_component_column(pieces, 59), 18u);
  // A generated column inside the inserted clone block stays after the token before it.
  EXPECT_EQ(generated_to_component_column(pieces, 20), 8u);
  // Nothing in common: columns stay as they are.
  EXPECT_TRUE(align_logic_line("", "    ").empty());
  EXPECT_EQ(component_to_generated_column({}, 7), 7u);
  // A range that ends on a later generated line: its end character read on the first line, or
  // the end of the first line, cut to the component line.
  EXPECT_EQ(logic_range_to_component("    let a = 1;\nx", 0, "let a = 1;", 0, {{0, 8}, {1, 9}}, false),
            (lsp::Range{{0, 4}, {0, 5}}));
  EXPECT_EQ(logic_range_to_component("    let a = 1;\nx", 0, "let a = 1;", 0, {{0, 8}, {1, 1}}, true),
            (lsp::Range{{0, 4}, {0, 10}}));
  EXPECT_EQ(logic_range_to_component("    let a = 1;", 3, "let a = 1;", 0, {{3, 0}, {3, 1}}, false),
            std::nullopt);
}

TEST(LogicColumns, TheLineHoldingTheTokenIsChosen) {
  // Two generated lines from component line 1: a clone line first, then the statement.
  const std::string component = "[logic]\nlet f = move || count.get();\n";
  const std::string generated =
      "    let count_rsx_mv = count.clone();\n    let f = move || count_rsx_mv.get();\n";
  const codegen::LineMap map = {1, 1};
  EXPECT_EQ(forward_logic_position(map, generated, component, {1, 4}), (lsp::Position{1, 8}));
  EXPECT_EQ(forward_logic_position(map, generated, component, {1, 16}), (lsp::Position{1, 20}));
  EXPECT_EQ(forward_logic_position(map, generated, component, {2, 0}), std::nullopt);
}

}  // namespace
}  // namespace kovix::bridge
