#include "support/unicode.hpp"

#include <gtest/gtest.h>

namespace kovix {
namespace {

TEST(Unicode, WhiteSpaceProperty) {
  for (char32_t c : {U'\t', U'\n', U'\v', U'\f', U'\r', U' ', U'\u0085', U'\u00A0', U'\u1680', U'\u2000',
                     U'\u200A', U'\u2028', U'\u2029', U'\u202F', U'\u205F', U'\u3000'}) {
    EXPECT_TRUE(is_white_space(c)) << static_cast<unsigned>(c);
  }
  for (char32_t c : {U'a', U'\u200B', U'\u180E', U'\uFEFF', U'\u0008', U'\u200B', U'\u00AD'}) {
    EXPECT_FALSE(is_white_space(c)) << static_cast<unsigned>(c);
  }
}

TEST(Unicode, TrimAndSplit) {
  EXPECT_EQ(trim("\u00A0 \tab c\u3000\r\n"), "ab c");
  EXPECT_EQ(trim_start("  x "), "x ");
  EXPECT_EQ(trim_end("  x\u2029"), "  x");
  EXPECT_EQ(trim("\u2003\u2003"), "");
  EXPECT_EQ(trim("é"), "é");
  const std::vector<std::string_view> want = {"a", "bé", "c"};
  EXPECT_EQ(split_white_space("  a\u00A0bé\t\tc \n"), want);
  EXPECT_TRUE(split_white_space(" \u3000 ").empty());
}

TEST(Unicode, DecodingAndLengths) {
  EXPECT_EQ(utf16_length("a\u00E9\u4E2D\U0001F600"), 5u);
  EXPECT_TRUE(is_valid_utf8("a\u00E9\U0001F600"));
  for (const char* bad : {"\xC0\x80", "\xED\xA0\x80", "\xF5\x80\x80\x80", "\xE4\xB8", "\x80"}) {
    EXPECT_FALSE(is_valid_utf8(bad)) << bad;
  }
  EXPECT_EQ(to_valid_utf8("a\xFF"
                          "b"),
            "a\uFFFD"
            "b");
  EXPECT_TRUE(is_char_boundary("\u00E9", 0));
  EXPECT_FALSE(is_char_boundary("\u00E9", 1));
  EXPECT_TRUE(is_char_boundary("\u00E9", 2));
  std::string walked;
  for (auto item : Utf8Chars("a\u00E9\U0001F600")) walked += std::to_string(item.offset) + ",";
  EXPECT_EQ(walked, "0,1,3,");
}

}  // namespace
}  // namespace kovix
