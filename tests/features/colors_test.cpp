#include "features/colors.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "component/parser.hpp"
#include "protocol/records.hpp"
#include "support/annotations.hpp"

namespace kovix::features {
namespace {

using kovix::testing::Annotations;

lsp::Color rgba(float r, float g, float b, float a) { return {r, g, b, a}; }

TEST(ParseHexColor, Forms) {
  struct Case {
    const char* text;
    std::optional<lsp::Color> color;
  };
  const Case cases[] = {
      {"#fff", rgba(1, 1, 1, 1)},
      {"#FFF", rgba(1, 1, 1, 1)},
      {"#f80", rgba(1, 136 / 255.0f, 0, 1)},
      {"#ff0000", rgba(1, 0, 0, 1)},
      {"#Ff000080", rgba(1, 0, 0, 128 / 255.0f)},
      {"#ff00", std::nullopt},
      {"#ggg", std::nullopt},
      {"fff", std::nullopt},
      {"#", std::nullopt},
      {"", std::nullopt},
      {"#12345", std::nullopt},
      {"#fff ", std::nullopt},
      {"#ff0000ff00", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_hex_color(c.text), c.color) << c.text;
}

TEST(HexByteOf, DigitWrittenTwice) {
  EXPECT_EQ(hex_byte_of('f'), 0xff);
  EXPECT_EQ(hex_byte_of('A'), 0xaa);
  EXPECT_EQ(hex_byte_of('0'), 0x00);
  EXPECT_EQ(hex_byte_of('7'), 0x77);
}

TEST(NamedColor, Table) {
  EXPECT_EQ(named_color("white"), rgba(1, 1, 1, 1));
  EXPECT_EQ(named_color("black"), rgba(0, 0, 0, 1));
  EXPECT_EQ(named_color("transparent"), rgba(0, 0, 0, 0));
  EXPECT_EQ(named_color("White"), std::nullopt);
  EXPECT_EQ(named_color("red"), std::nullopt);
}

TEST(ColorToHex, RoundingAndClamping) {
  struct Case {
    lsp::Color color;
    const char* hex;
  };
  const Case cases[] = {
      {rgba(1, 0.5f, 0, 1), "#ff8000"},           // 127.5 rounds away from zero
      {rgba(1.2f, -0.1f, 0, 0.5f), "#ff000080"},  // clamped channels; alpha 127.5 -> 128
      {rgba(0, 0, 0, 0), "#00000000"},
      {rgba(1, 1, 1, 1), "#ffffff"},
      {rgba(0.998f, 0, 0, 1), "#fe0000"},  // 254.49 rounds down
      {rgba(0, 0, 0, 0.999f), "#000000"},  // 254.7 rounds to 255: no alpha digits
      {rgba(0, 0, 0, 0.997f), "#000000fe"},
      {rgba(10 / 255.0f, 171 / 255.0f, 205 / 255.0f, 1), "#0aabcd"},
  };
  for (const auto& c : cases) EXPECT_EQ(color_to_hex(c.color), c.hex) << c.hex;
  // Every colour that parses prints back in its long lower-case form.
  EXPECT_EQ(color_to_hex(*parse_hex_color("#ABCDEF12")), "#abcdef12");
  EXPECT_EQ(color_to_hex(*parse_hex_color("#f80")), "#ff8800");
}

// Marked ranges name the colour they expect: [[...]] is matched in order with `colors`.
struct DocumentCase {
  const char* name;
  const char* annotated;
  std::vector<lsp::Color> colors;
};

TEST(DocumentColors, MarkedRanges) {
  const lsp::Color red = rgba(1, 0, 0, 1);
  const lsp::Color white = rgba(1, 1, 1, 1);
  const lsp::Color black = rgba(0, 0, 0, 1);
  const lsp::Color clear = rgba(0, 0, 0, 0);
  const DocumentCase cases[] = {
      {"no colours", "[view]\ncol\n    text \"hi\"\n", {}},
      {"style constant", "[style]\nprimary: [[#ff0000]]\n[view]\ncol\n", {red}},
      {"named constant and spaces around", "[style]\nbg:   [[white]]   \n[view]\ncol\n", {white}},
      {"non-colour constants", "[style]\ngap: 8\nfont: Inter\naccent: primary\n[view]\ncol\n", {}},
      {"class lines are skipped, their property lines count",
       "[style]\n@card\n    color: [[#fff]]\n    pad: 4\n@chip: color:#000\n[view]\ncol\n",
       {white}},
      {"view attributes",
       "[view]\ncol color:[[white]] width:100\n    box fill:[[#f00]] gap:4\n    text \"white\" "
       "color:[[transparent]]\n",
       {white, red, clear}},
      {"hex counts whatever the attribute, names only on colour properties",
       "[view]\nbox border:[[#000]] label:white Color:black stroke:[[black]]\n",
       {black, black}},
      {"quoted values and constants are not colours", "[view]\nbox color:\"white\" fill:primary\n", {}},
      {"nested control flow and previews, in order",
       "[view]\ncol\n    if $a\n        box fill:[[#000]]\n    else\n        box fill:[[#fff]]\n"
       "    for x in items\n        box fill:[[black]]\n    match $m\n        Some(v) =>\n"
       "            box fill:[[white]]\n        None =>\n            box fill:[[#ff0000]]\n"
       "[preview \"Main\"]\nbox tint:[[transparent]]\n",
       {black, white, black, white, red, clear}},
      {"style lines come before the view",
       "[style]\na: [[#000]]\n[view]\nbox fill:[[#fff]]\n",
       {black, white}},
      {"non-ASCII before a colour counts UTF-16 units", "[view]\ntext \"é😀\" color:[[#fff]]\n", {white}},
  };
  for (const auto& c : cases) {
    const Annotations a(c.annotated);
    const auto parsed = component::parse_component(a.code());
    ASSERT_TRUE(parsed.ok()) << c.name << ": " << parsed.error().message;
    const auto colors = document_colors(parsed.value(), a.code());
    const auto ranges = a.ranges();
    ASSERT_EQ(ranges.size(), c.colors.size()) << c.name;
    ASSERT_EQ(colors.size(), c.colors.size()) << c.name;
    for (std::size_t k = 0; k < colors.size(); ++k) {
      EXPECT_EQ(colors[k].color, c.colors[k]) << c.name << " #" << k;
      EXPECT_EQ(colors[k].range.start.line, ranges[k].start.line) << c.name << " #" << k;
      EXPECT_EQ(colors[k].range.start.character, ranges[k].start.character) << c.name << " #" << k;
      EXPECT_EQ(colors[k].range.end.line, ranges[k].end.line) << c.name << " #" << k;
      EXPECT_EQ(colors[k].range.end.character, ranges[k].end.character) << c.name << " #" << k;
    }
  }
}

TEST(DocumentColors, StyleLineWithTrailingCommentGivesNone) {
  // The parser keeps such a value as raw text; the swatch needs the whole value to be a colour.
  component::ComponentFile empty;
  EXPECT_TRUE(document_colors(empty, "[style]\nprimary: #ff0000 // brand\n").empty());
  EXPECT_TRUE(document_colors(empty, "[style]\n@card: color:#fff\n").empty());
  EXPECT_TRUE(document_colors(empty, "[style]\nprimary:\n").empty());
}

TEST(DocumentColors, OffsetsPastTheTextAreSkipped) {
  // A parse paired with another text must not read past that text.
  component::ViewElement element;
  element.tag = "box";
  element.attributes.push_back({"fill", "#fff", 40, false, false});
  component::ComponentFile file;
  file.view.push_back({element});
  EXPECT_TRUE(document_colors(file, "[view]\nbox fill:#fff\n").empty());
}

}  // namespace
}  // namespace kovix::features
