// The header grammar every reader of a component text shares: the line cutter, which lines are
// headers, and the section at a line.

#include "component/sections.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "component/parse_test_helpers.hpp"

namespace kovix::component {
namespace {

constexpr std::string_view kMark = "\xEF\xBB\xBF";  // a byte-order mark

TEST(HeaderOf, HeaderLikeLines) {
  struct Case {
    const char* name;
    std::string line;
    std::size_t index;  // the line's 0-based number: only the first may start with a mark
    std::optional<Header> expected;
  };
  const std::vector<Case> cases = {
      {"logic", "[logic]", 3, Header::Logic},
      {"style", "[style]", 3, Header::Style},
      {"view", "[view]", 3, Header::View},
      {"leading and trailing spaces", "   [style]  ", 3, Header::Style},
      {"a leading tab", "\t[view]", 3, Header::View},
      {"a trailing tab", "[view]\t", 3, Header::View},
      {"a carriage return the cutter kept", "[view]\r", 3, Header::View},
      {"Unicode white space around it", "\xC2\xA0[logic]\xE3\x80\x80", 3, Header::Logic},
      {"a mark before the first line's header", std::string(kMark) + "[view]", 0, Header::View},
      {"a mark, then spaces", std::string(kMark) + "  [logic]", 0, Header::Logic},
      {"a mark on a later line is content", std::string(kMark) + "[view]", 1, std::nullopt},
      {"a mark after the header", "[logic]" + std::string(kMark), 0, std::nullopt},
      {"text after the header", "[view] x", 3, std::nullopt},
      {"text before the header", "x [view]", 3, std::nullopt},
      {"a comment after the header", "[view] // main", 3, std::nullopt},
      {"headers are case-sensitive", "[View]", 3, std::nullopt},
      {"no spaces inside a section header", "[ view ]", 3, std::nullopt},
      {"an extra bracket", "[view]]", 3, std::nullopt},
      {"an unclosed bracket", "[view", 3, std::nullopt},
      {"an unknown name", "[script]", 3, std::nullopt},
      {"empty brackets", "[]", 3, std::nullopt},
      {"an empty line", "", 3, std::nullopt},
      {"a blank line", " \t ", 3, std::nullopt},
      {"a preview without a name", "[preview]", 3, Header::Preview},
      {"a preview with an unquoted name", "[preview Name]", 3, Header::Preview},
      {"a preview with a name and attributes", "[preview \"Card\" surface:360x240]", 3, Header::Preview},
      {"spaces inside a preview's brackets", "[ preview \"A\" ]", 3, Header::Preview},
      {"a tab after the word preview", "[preview\t\"A\"]", 3, Header::Preview},
      {"an indented preview", "  [preview \"A\"]\r", 3, Header::Preview},
      {"a mark before the first line's preview", std::string(kMark) + "[preview \"A\"]", 0, Header::Preview},
      {"a longer word", "[previews]", 3, std::nullopt},
      {"no space after the word preview", "[preview\"A\"]", 3, std::nullopt},
      {"a preview in the wrong case", "[Preview]", 3, std::nullopt},
      {"a preview without its closing bracket", "[preview \"A\"", 3, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(header_at(c.line, c.index), c.expected) << c.name;
    EXPECT_EQ(is_header_line(header_text(c.line, c.index)), c.expected.has_value()) << c.name;
    EXPECT_EQ(is_section_header(header_text(c.line, c.index)),
              c.expected.has_value() && *c.expected != Header::Preview)
        << c.name;
  }
}

TEST(SplitLines, CutsAtLineFeedsOnly) {
  using Lines = std::vector<std::string_view>;
  struct Case {
    const char* name;
    std::string_view text;
    Lines expected;
  };
  const std::vector<Case> cases = {
      {"empty text", "", {}},
      {"no line feed", "a", {"a"}},
      {"a final line feed adds no line", "a\n", {"a"}},
      {"an empty line before the end", "a\n\n", {"a", ""}},
      {"only a line feed", "\n", {""}},
      {"CRLF", "[view]\r\ncol\r\n", {"[view]", "col"}},
      {"one carriage return dropped per line feed", "b\r\r\n", {"b\r"}},
      {"a carriage return without a line feed stays", "a\rb\nc\r", {"a\rb", "c\r"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(split_lines(c.text), c.expected) << c.name;
    Lines walked;
    LineWalker walker(c.text);
    while (const auto line = walker.next()) walked.push_back(*line);
    EXPECT_EQ(walked, c.expected) << c.name;
  }
}

TEST(SectionAtLine, ASmallComponent) {
  const std::string text = std::string(kMark) +
                           "[logic]\r\n"            // 0
                           "let a = 1;\r\n"         // 1
                           "[preview \"Early\"]\n"  // 2 a preview keeps the section it follows
                           "  text \"a\"\n"         // 3
                           " [style] \n"            // 4
                           "[View]\n"               // 5 not a header
                           "[ view ]\n"             // 6 not a header
                           "[view] x\n"             // 7 not a header
                           "\n"                     // 8
                           "\t[view]\n"             // 9
                           "col\n"                  // 10
                           "[style]\n"              // 11
                           "[preview \"Late\"]\n"   // 12
                           "  text \"b\"";          // 13
  const std::vector<Section> expected = {
      Section::Logic, Section::Logic, Section::Logic, Section::Logic, Section::Style,
      Section::Style, Section::Style, Section::Style, Section::Style, Section::View,
      Section::View,  Section::Style, Section::Style, Section::Style,
  };
  EXPECT_EQ(line_sections(text), expected);
  for (std::uint32_t line = 0; line < expected.size(); ++line) {
    EXPECT_EQ(section_at_line(text, line), expected[line]) << "line " << line;
  }
  EXPECT_EQ(section_at_line(text, 99), Section::Style) << "past the end";
  EXPECT_EQ(section_at_line("col\n[view]\n", 0), Section::None) << "before any header";
  EXPECT_EQ(section_at_line("", 0), Section::None) << "an empty text";
}

// The parser reads a preview's body as view markup wherever it stands; the section of its lines
// stays the one the preview follows.
TEST(SectionAtLine, APreviewAfterLogicStaysInLogic) {
  const std::string text =
      "[logic]\n"
      "let a = 1;\n"
      "[preview \"Early\"]\n"
      "  text \"a\"\n";
  const ComponentFile file = testing::parse_ok(text);
  EXPECT_EQ(file.logic, "let a = 1;");
  ASSERT_EQ(file.previews.size(), 1u);
  EXPECT_EQ(file.previews[0].body.size(), 1u);
  EXPECT_EQ(section_at_line(text, 3), Section::Logic);
}

}  // namespace
}  // namespace kovix::component
