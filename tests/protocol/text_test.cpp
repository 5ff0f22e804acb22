/*
 * Tests the text helpers that convert between byte offsets in UTF-8 text and positions whose
 * columns count UTF-16 units, plus line slicing, ranges and word lookup. Lines end only at '\n',
 * and a '\r' counts as an ordinary column. A text ending in a line feed has no line after it for
 * position_to_offset, yet offset_to_position puts its end there. PositionIndex is checked against
 * the functions that walk the text, for lookups in any order. Word cases are annotated strings,
 * where ^ marks the column and [[...]] the expected word.
 */
#include "protocol/text.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/annotations.hpp"

namespace kovix::lsp {
namespace {

using testing::Annotations;

constexpr std::optional<std::size_t> kNone = std::nullopt;

TEST(PositionToOffset, Table) {
  struct Case {
    const char* name;
    std::string text;
    std::uint32_t line;
    std::uint32_t character;
    std::optional<std::size_t> want;
  };
  const std::vector<Case> cases = {
      {"empty text has no line 0", "", 0, 0, kNone},
      {"letter and line feed: end of the letter", "a\n", 0, 1, 1},
      {"letter and line feed: column past the end stops before the line feed", "a\n", 0, 5, 1},
      {"letter and line feed: no line after a final line feed", "a\n", 1, 0, kNone},
      {"second line", "ab\ncd", 1, 1, 4},
      {"empty middle line", "a\n\nb", 1, 0, 2},
      {"empty middle line, column past its end", "a\n\nb", 1, 3, 2},
      {"line past the last", "a\nb", 2, 0, kNone},
      {"carriage return counts one column", "ab\r\ncd", 0, 3, 3},
      {"column past the end stops after the carriage return", "ab\r\ncd", 0, 9, 3},
      {"carriage returns alone do not end lines", "a\rb\rc", 0, 4, 4},
      {"carriage returns alone: only line 0 exists", "a\rb\rc", 1, 0, kNone},
      {"astral character: middle of the pair rounds down", "\U0001F600x", 0, 1, 0},
      {"astral character: after the pair", "\U0001F600x", 0, 2, 4},
      {"astral character: after the next letter", "\U0001F600x", 0, 3, 5},
      {"two-byte and three-byte characters count one unit each", "\u00E9\u4E2Dz", 0, 2, 5},
      {"column past the end of a last line without line feed", "ab\ncd", 1, 100, 5},
      {"largest column", "ab", 0, 0xFFFFFFFF, 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(position_to_offset(c.text, c.line, c.character), c.want) << c.name;
    // The 32-bit variant must give the same offset narrowed to uint32, or nullopt where the main
    // function does.
    const std::optional<std::uint32_t> want32 =
        c.want ? std::optional<std::uint32_t>(static_cast<std::uint32_t>(*c.want)) : std::nullopt;
    EXPECT_EQ(position_to_offset32(c.text, c.line, c.character), want32) << c.name;
    EXPECT_EQ(position_to_offset(c.text, Position{c.line, c.character}), c.want) << c.name;
  }
}

// Offsets are clamped to the text, and an offset inside a character maps to that character's
// start. Traced for the third line: "x\ny\n" is four bytes, the two-byte character is one unit and
// z another, so offset 7 is column 2.
TEST(OffsetToPosition, Table) {
  struct Case {
    const char* name;
    std::string text;
    std::size_t offset;
    Position want;
  };
  const std::vector<Case> cases = {
      {"empty text", "", 0, {0, 0}},
      {"offset after a final line feed lies on the next line", "a\n", 2, {1, 0}},
      {"offset on a line feed stays on its line", "a\n", 1, {0, 1}},
      {"offset clamped to the text", "ab\ncd", 99, {1, 2}},
      {"after an astral character", "\U0001F600x", 4, {0, 2}},
      {"inside a multi-byte character gives its start", "a\u4E2Db", 2, {0, 1}},
      {"carriage return is a column", "a\r\nb", 2, {0, 2}},
      {"third line", "x\ny\n\u00E9z", 7, {2, 2}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(offset_to_position(c.text, c.offset), c.want) << c.name;
  }
}

TEST(OffsetToPosition, AgreesWithPositionToOffsetOnEveryBoundary) {
  const std::string text = "fn a() {\r\n  \U0001F600 \u00E9\n\n\tb\n";
  for (std::size_t offset = 0; offset <= text.size(); ++offset) {
    // Skips UTF-8 continuation bytes (10xxxxxx), which are not character boundaries. At offset ==
    // size this reads the string's terminating null, which is not a continuation byte.
    if ((static_cast<unsigned char>(text[offset]) & 0xC0) == 0x80) continue;
    const Position p = offset_to_position(text, offset);
    const auto back = position_to_offset(text, p);
    // The text ends in '\n', so its end maps to a line that position_to_offset does not accept.
    if (offset == text.size()) {
      EXPECT_EQ(back, kNone) << "the end of a text ending in a line feed is on no line";
    } else {
      EXPECT_EQ(back, offset) << "offset " << offset;
    }
  }
}

// The index answers every offset as offset_to_position does, whatever order the offsets come in:
// ascending (one pass), descending, repeated, and jumping between lines and within a line.
TEST(PositionIndex, AgreesWithOffsetToPosition) {
  const std::vector<std::string> texts = {
      "",
      "a\n",
      "fn a() {\r\n  \U0001F600 \u00E9\n\n\tb\n",
      "\u4E2D\u6587 x \U0001F600\U0001F600 y\nz\n\n\n\u00E9",
      "no line feed at all",
  };
  for (const std::string& text : texts) {
    std::vector<std::size_t> ascending;
    // Offsets run two past the end to exercise clamping.
    for (std::size_t offset = 0; offset <= text.size() + 2; ++offset) ascending.push_back(offset);
    std::vector<std::size_t> descending(ascending.rbegin(), ascending.rend());
    std::vector<std::size_t> jumping;
    for (std::size_t k = 0; k < ascending.size(); ++k) {
      // Each offset is pushed twice to repeat a lookup at once. Stepping by 7 modulo the size
      // jumps back and forth across lines and within them.
      jumping.push_back((k * 7) % ascending.size());
      jumping.push_back((k * 7) % ascending.size());
    }
    for (const auto* order : {&ascending, &descending, &jumping}) {
      // Each order starts from a new index, so lookups from one order cannot influence the next.
      PositionIndex index(text);
      for (std::size_t offset : *order) {
        EXPECT_EQ(index.position(offset), offset_to_position(text, offset))
            << "offset " << offset << " of \"" << text << "\"";
      }
    }
  }
}

// Positions and line numbers, looked up in the index, as the functions that walk the text give them:
// every line and column of texts with a final line feed or none, CRLF, and two-unit characters.
TEST(PositionIndex, AgreesWithPositionToOffsetAndLineText) {
  const std::vector<std::string> texts = {
      "",
      "\n",
      "a\n",
      "\n\nx",
      "fn a() {\r\n  \U0001F600 \u00E9\n\n\tb\n",
      "no line feed at all",
      "\u4E2D\u6587 x \U0001F600\U0001F600 y\nz\n\n\n\u00E9",
  };
  for (const std::string& text : texts) {
    const PositionIndex index(text);
    // Lines up to 7 and columns up to 23 go past the ends of these texts, covering missing lines
    // and clamped columns.
    for (std::uint32_t line = 0; line < 8; ++line) {
      EXPECT_EQ(index.line(line), line_text(text, line)) << "line " << line << " of \"" << text << "\"";
      for (std::uint32_t character = 0; character < 24; ++character) {
        EXPECT_EQ(index.offset({line, character}), position_to_offset(text, line, character))
            << line << ":" << character << " of \"" << text << "\"";
      }
    }
  }
}

// The range ends at the position of the text's end. A final line feed moves it to the next line,
// and the last emoji adds two columns.
TEST(FullTextRange, Table) {
  struct Case {
    const char* name;
    std::string text;
    Position end;
  };
  const std::vector<Case> cases = {
      {"empty text", "", {0, 0}},
      {"letter and line feed ends on the next line", "a\n", {1, 0}},
      {"no line feed", "ab\u00E9", {0, 3}},
      {"last line after line feeds", "a\nb\n\U0001F600", {2, 2}},
      {"carriage return alone", "a\r", {0, 2}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(full_text_range(c.text), (Range{{0, 0}, c.end})) << c.name;
  }
}

// line_text returns nullopt for a missing line. It keeps a trailing '\r', because only '\n' ends a
// line.
TEST(LineText, Table) {
  struct Case {
    const char* name;
    std::string text;
    std::size_t n;
    std::optional<std::string> want;
  };
  const std::vector<Case> cases = {
      {"empty text has no lines", "", 0, std::nullopt},
      {"letter and line feed: line 0", "a\n", 0, "a"},
      {"letter and line feed: no line 1", "a\n", 1, std::nullopt},
      {"carriage return stays", "ab\r\ncd", 0, "ab\r"},
      {"last line without line feed", "ab\r\ncd", 1, "cd"},
      {"empty line", "a\n\nb", 1, ""},
      {"carriage returns alone make one line", "a\rb\r", 0, "a\rb\r"},
      {"huge index", "a\nb", static_cast<std::size_t>(-1), std::nullopt},
  };
  for (const auto& c : cases) {
    auto got = line_text(c.text, c.n);
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.name;
    if (got) {
      EXPECT_EQ(*got, *c.want) << c.name;
      // The result must point into the text given, not into a copy.
      EXPECT_GE(got->data(), c.text.data()) << c.name << ": a slice of the text";
    }
  }
}

// Byte start and length within the line become UTF-16 columns, clamped to the line. Traced: in the
// emoji case, 4 + 2 + 1 bytes put start 7 at column 2 + 1 + 1 = 4, and "word" ends at 8. A length
// that would overflow start + length still stops at the end.
TEST(LineRange, Table) {
  struct Case {
    const char* name;
    std::string line_text;
    std::size_t start;
    std::size_t length;
    std::uint32_t start_character;
    std::uint32_t end_character;
  };
  const std::vector<Case> cases = {
      {"plain span", "let abc = 1", 4, 3, 4, 7},
      {"start beyond the line gives an empty range at its end", "abc", 10, 2, 3, 3},
      {"length beyond the end stops at the end", "abc", 1, 10, 1, 3},
      {"columns count UTF-16 units", "\U0001F600\u00E9 word", 7, 4, 4, 8},
      {"length that would overflow", "abc", 2, static_cast<std::size_t>(-1), 2, 3},
      {"empty span", "abc", 1, 0, 1, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(line_range(7, c.line_text, c.start, c.length),
              (Range{{7, c.start_character}, {7, c.end_character}}))
        << c.name;
  }
}

// Cases are annotated: ^ marks the column asked for, [[...]] the word expected (none without one).
struct WordCase {
  const char* name;
  const char* annotated;
};

// No annotated range means no word may be found. Otherwise the word's byte offset and text must
// match the range. The ASSERT returns only from this helper.
void expect_word(std::optional<Word> got, const Annotations& a, const char* name) {
  if (a.ranges().empty()) {
    EXPECT_FALSE(got.has_value()) << name << ": found '" << (got ? got->text : "") << "'";
    return;
  }
  ASSERT_TRUE(got.has_value()) << name;
  auto [start, end] = a.range_offsets();
  EXPECT_EQ(got->offset, start) << name;
  EXPECT_EQ(got->text, a.code().substr(start, end - start)) << name;
}

// Identifier characters are ASCII letters, digits and underscore. A column just after a word,
// whether on a space, on punctuation or past the end, still finds that word. Non-ASCII letters end
// a word and never start one.
TEST(WordAt, Table) {
  struct Case {
    const char* name;
    const char* annotated;
    std::optional<std::uint32_t> column = std::nullopt;  // instead of the ^ marker
  };
  const std::vector<Case> cases = {
      {"column on the space between two words finds the first", "[[foo]]^ bar"},
      {"column on the second word's first character", "foo ^[[bar]]"},
      {"column at the first character", "^[[foo]] bar"},
      {"column inside", "[[fo^o]] bar"},
      {"column right after the last character", "x [[foo]]^"},
      {"digits are identifier characters", "a = [[12^34]];"},
      {"underscore joins", "[[_a^_b_]]."},
      {"punctuation between identifiers finds the left one", "[[self]]^.name"},
      {"lone punctuation", "( ^) x"},
      {"blank line", "   ^   "},
      {"empty line", "^"},
      {"letter outside ASCII", "caf\u00E9 \u00E9^\u00E9 x"},
      {"letter outside ASCII ends the word", "\u00E9[[ab^c]]\u00E9"},
      {"ASCII identifier touching a non-ASCII column", "\u00E9[[ab]]^\u00E9"},
      {"column past the end of the line", "[[abc]]", 99},
      {"after an astral character", "\U0001F600[[x^y]]"},
  };
  for (const auto& c : cases) {
    Annotations a(c.annotated);
    // The ^ column counts UTF-16 units, so in the astral case it is 3: two units for the emoji and
    // one for x.
    expect_word(word_at(a.code(), c.column ? *c.column : a.point().character), a, c.name);
  }
}

// Leading white space includes tab, no-break space, ideographic space and '\r'. The word then runs
// to the next white space, including an em space, so punctuation and non-ASCII characters stay
// inside it.
TEST(FirstWord, Table) {
  const std::vector<WordCase> cases = {
      {"indented by four spaces", "    [[col]] gap=4"},
      {"no indentation", "[[row]]"},
      {"tabs, no-break and ideographic spaces", "\t\u00A0\u3000[[text]]\u2003\"hi\""},
      {"only white space", " \t\u00A0 "},
      {"empty line", ""},
      {"word with non-ASCII characters ends at white space only", "  [[caf\u00E9.x(1)]] y"},
      {"carriage return is white space", "\r[[a]]\r"},
  };
  for (const auto& c : cases) {
    Annotations a(c.annotated);
    expect_word(first_word(a.code()), a, c.name);
  }
}

}  // namespace
}  // namespace kovix::lsp
