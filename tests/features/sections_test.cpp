#include "features/sections.hpp"

#include <gtest/gtest.h>

#include <string>

#include "support/annotations.hpp"

namespace kovix::features {
namespace {

using kovix::testing::Annotations;

constexpr std::string_view kComponent =
    "[logic]\n"                 // 0
    "let count = signal(0);\n"  // 1
    "  [style]  \n"             // 2 header with white space around it
    "primary: #ff0000\n"        // 3
    "[View]\n"                  // 4 not a header: case-sensitive
    "[view] extra\n"            // 5 not a header: trailing text
    "[view]\n"                  // 6
    "col\n"                     // 7
    "[preview \"Card\"]\n"      // 8 a preview header keeps the section
    "  text \"hi\"\r\n";        // 9

TEST(SectionAtLine, FollowsTheLastHeaderAtOrAboveTheLine) {
  struct Case {
    const char* name;
    std::uint32_t line;
    Section expected;
  };
  const Case cases[] = {
      {"the logic header opens its own section", 0, Section::Logic},
      {"a logic body line", 1, Section::Logic},
      {"a header with white space around it", 2, Section::Style},
      {"a style line", 3, Section::Style},
      {"a header in the wrong case is an ordinary line", 4, Section::Style},
      {"a header followed by more text is an ordinary line", 5, Section::Style},
      {"the view header", 6, Section::View},
      {"a view line", 7, Section::View},
      {"a preview header", 8, Section::View},
      {"a preview body line", 9, Section::View},
      {"a line past the end gets the last section", 50, Section::View},
      {"the largest line number", 0xFFFFFFFFu, Section::View},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(section_at_line(kComponent, c.line), c.expected) << c.name;
  }
}

TEST(SectionAtLine, BeforeAnyHeaderAndInAnEmptyText) {
  EXPECT_EQ(section_at_line("col\n[view]\n", 0), Section::None);
  EXPECT_EQ(section_at_line("", 0), Section::None);
  EXPECT_EQ(section_at_line("", 7), Section::None);
  EXPECT_EQ(section_at_line("[view]", 0), Section::View);
}

TEST(SectionAtLine, ALeadingByteOrderMarkIsNoPartOfTheFirstHeader) {
  const std::string text = "\xEF\xBB\xBF[logic]\nlet a = 1;\n\xEF\xBB\xBF[view]\ncol\n";
  EXPECT_EQ(section_at_line(text, 0), Section::Logic);
  EXPECT_EQ(section_at_line(text, 1), Section::Logic);
  // Only at the start of the text: on a later line it is a character like any other.
  EXPECT_EQ(section_at_line(text, 3), Section::Logic);
  EXPECT_EQ(line_sections(text),
            (std::vector<Section>{Section::Logic, Section::Logic, Section::Logic, Section::Logic}));
  EXPECT_TRUE(is_header_line_at(text, 0));
  EXPECT_FALSE(is_header_line_at(text, 1));
  EXPECT_FALSE(is_header_line_at(text, 2));
  EXPECT_FALSE(is_header_line_at(text, 9));
  EXPECT_EQ(header_text(text, 0), text.substr(3));
  EXPECT_EQ(header_text(text, 1), text);
}

TEST(LineSections, AgreesWithSectionAtLineOnEveryLine) {
  const std::vector<Section> sections = line_sections(kComponent);
  ASSERT_EQ(sections.size(), 10u);
  for (std::uint32_t i = 0; i < sections.size(); ++i) {
    EXPECT_EQ(sections[i], section_at_line(kComponent, i)) << "line " << i;
  }
}

TEST(SplitLines, CutsAfterLineFeedsAndDropsOneCarriageReturn) {
  using Lines = std::vector<std::string_view>;
  EXPECT_EQ(split_lines(""), Lines{});
  EXPECT_EQ(split_lines("a"), Lines{"a"});
  EXPECT_EQ(split_lines("a\n"), Lines{"a"});
  EXPECT_EQ(split_lines("a\n\n"), (Lines{"a", ""}));
  EXPECT_EQ(split_lines("a\r\nb\r\r\nc\r"), (Lines{"a", "b\r", "c\r"}));
  EXPECT_EQ(line_at("a\r\nb", 1), std::optional<std::string_view>("b"));
  EXPECT_EQ(line_at("a\nb\n", 2), std::nullopt);
}

TEST(ColumnToByte, CountsUtf16UnitsAndNeverCutsACharacter) {
  struct Case {
    const char* name;
    std::string line;
    std::uint32_t column;
    std::size_t expected;
  };
  const Case cases[] = {
      {"ascii", "abc", 2, 2},
      {"a two-byte character is one unit", "\xC3\xA9x", 1, 2},
      {"a four-byte character is two units", "\xF0\x9F\x98\x80x", 2, 4},
      {"a column inside a surrogate pair rounds down", "\xF0\x9F\x98\x80x", 1, 0},
      {"past the end gives the length", "ab", 9, 2},
      {"invalid bytes count one unit each", "\xFF\xFEz", 2, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(column_to_byte(c.line, c.column), c.expected) << c.name;
  }
  EXPECT_EQ(byte_to_column("\xF0\x9F\x98\x80x", 4), 2u);
  EXPECT_EQ(byte_to_column("ab", 10), 2u);
}

TEST(TokenAt, StopsAtWhiteSpaceQuotesAndColons) {
  struct Case {
    const char* name;
    const char* annotated;  // ^ marks the cursor, [[...]] the expected token
  };
  const Case cases[] = {
      {"cursor right after the colon", "    button color:^[[red]]"},
      {"cursor inside the value", "    button color:[[r^ed]]"},
      {"cursor at the end of the value", "    button color:[[red^]]"},
      {"first word", "  [[te^xt]] \"hi\""},
      {"inside a quoted value", "text \"[[hel^lo]] world\""},
      {"a word touching the end of a string", "text \"a [[bc^]]\""},
      {"between two delimiters the token is empty", "a:^[[]]:b"},
      {"after a non-breaking space", "a\xC2\xA0[[b^c]]"},
  };
  for (const Case& c : cases) {
    const Annotations a(c.annotated);
    const auto [start, end] = a.range_offsets();
    const CursorToken token = token_at(a.code(), a.point().character);
    EXPECT_EQ(token.start, start) << c.name;
    EXPECT_EQ(token.text, a.code().substr(start, end - start)) << c.name;
  }
}

TEST(TokenAt, ByteStartOfTheDesignExample) {
  const CursorToken token = token_at("button color:red", 14);
  EXPECT_EQ(token.start, 13u);
  EXPECT_EQ(token.text, "red");
}

TEST(ViewCursor, TheTokenOfAViewLineAndWhatItStandsFor) {
  const std::string text = "[style]\nfill: red\n[view]\n  box fill:red\n:x\n";
  EXPECT_FALSE(view_cursor(text, 1, 7)) << "a style line";
  EXPECT_FALSE(view_cursor(text, 5, 0)) << "past the last line";
  EXPECT_FALSE(view_cursor(text, 3, 1)) << "an empty token";

  const auto tag = view_cursor(text, 3, 3);
  ASSERT_TRUE(tag);
  EXPECT_EQ(tag->token.text, "box");
  EXPECT_TRUE(tag->is_first_word());
  EXPECT_EQ(tag->value_property(), std::nullopt);

  const auto value = view_cursor(text, 3, 11);
  ASSERT_TRUE(value);
  EXPECT_EQ(value->token.text, "red");
  EXPECT_FALSE(value->is_first_word());
  EXPECT_EQ(value->value_property(), std::optional<std::string_view>("fill"));

  const auto bare = view_cursor(text, 4, 1);
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->value_property(), std::optional<std::string_view>("")) << "a colon with no word before it";
}

TEST(PropertyBeforeColon, TakesTheWordBeforeTheColon) {
  struct Case {
    const char* name;
    std::string line;
    std::size_t after_colon;
    std::string_view expected;
  };
  const Case cases[] = {
      {"directly before", "button color:red", 13, "color"},
      {"white space before the colon", "box fill :red", 10, "fill"},
      {"a colon first on the line", ":red", 1, ""},
      {"index 0", "abc", 0, ""},
      {"only white space before", "   :x", 4, ""},
      {"a word at the line start", "fill:x", 5, "fill"},
      {"a word holding colons keeps them", "a b:c:d", 6, "b:c"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(property_before_colon(c.line, c.after_colon), c.expected) << c.name;
  }
}

TEST(CharacterClasses, NamesAndKeywords) {
  for (const char* name :
       {"to", "mid", "fill", "from", "tint", "color", "stroke", "outline", "shadow_color"}) {
    EXPECT_TRUE(is_color_property(name)) << name;
  }
  for (const char* name : {"Color", "width", "colour", "", "shadow"}) {
    EXPECT_FALSE(is_color_property(name)) << name;
  }
  for (const char* word : {"else", "for", "let", "if", "match"})
    EXPECT_TRUE(is_control_flow_keyword(word)) << word;
  EXPECT_FALSE(is_control_flow_keyword("While"));
  EXPECT_TRUE(is_element_word("Card_2"));
  EXPECT_FALSE(is_element_word("match"));
  EXPECT_FALSE(is_element_word("card-big"));
  EXPECT_TRUE(is_class_name_char('-'));
  EXPECT_FALSE(is_identifier_char('-'));
  EXPECT_EQ(indentation("\t  col"), 3u);
  EXPECT_EQ(indentation("\xE3\x80\x80x"), 3u);  // U+3000 is white space
  EXPECT_TRUE(is_header_line("  [preview \"Card\" surface:10x10]"));
  EXPECT_TRUE(is_header_line("[style]"));
  EXPECT_FALSE(is_header_line("[previews]"));
  EXPECT_TRUE(is_section_header(" [logic] "));
  EXPECT_FALSE(is_section_header("[Logic]"));
}

}  // namespace
}  // namespace kovix::features
