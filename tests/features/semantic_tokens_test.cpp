#include "features/semantic_tokens.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/annotations.hpp"

namespace kovix::features {
namespace {

using kovix::testing::Annotations;

// Undoes the delta encoding.
std::vector<SemanticToken> decode(const std::vector<std::uint32_t>& data) {
  EXPECT_EQ(data.size() % 5, 0u);
  std::vector<SemanticToken> tokens;
  std::uint32_t line = 0;
  std::uint32_t start = 0;
  for (std::size_t k = 0; k + 4 < data.size(); k += 5) {
    if (data[k] != 0) start = 0;
    line += data[k];
    start += data[k + 1];
    EXPECT_EQ(data[k + 4], 0u) << "modifiers";
    tokens.push_back({line, start, data[k + 2], data[k + 3]});
  }
  return tokens;
}

// The tokens an annotated text marks: ranges named kw, fn, cls and var.
std::vector<SemanticToken> marked(const Annotations& a) {
  std::vector<SemanticToken> tokens;
  const std::pair<const char*, std::uint32_t> kinds[] = {
      {"kw", kTokenKeyword}, {"fn", kTokenFunction}, {"cls", kTokenClass}, {"var", kTokenVariable}};
  for (const auto& [name, type] : kinds) {
    for (const auto& r : a.ranges(name)) {
      EXPECT_EQ(r.start.line, r.end.line);
      tokens.push_back({r.start.line, r.start.character, r.end.character - r.start.character, type});
    }
  }
  std::sort(tokens.begin(), tokens.end(), [](const SemanticToken& x, const SemanticToken& y) {
    return x.line != y.line ? x.line < y.line : x.start < y.start;
  });
  return tokens;
}

struct Case {
  const char* name;
  const char* annotated;
};

TEST(SemanticTokens, MarkedTokens) {
  const Case cases[] = {
      {"empty text", ""},
      {"no view or style section", "[logic]\nlet x = @a + $b;\n"},
      {"logic is left alone",
       "[logic]\nlet count = signal(0); // @card $count\n[view]\n$kw[[text]] \"hi\"\n"},
      {"built-in and component tags",
       "[view]\n$kw[[col]]\n    $fn[[Card]] title:\"x\"\n    $kw[[text]] \"hi\"\n"},
      {"control-flow lines keep their references",
       "[view]\nif $var[[$open]]\n    $kw[[box]] $cls[[@panel]]\nfor item in $var[[$items]]\n"
       "    $fn[[Row]]\nelse\nlet x = $var[[$y]]\nmatch $var[[$m]]\n"},
      {"first word with other characters is no tag", "[view]\nCard(1)\nmy-card $cls[[@a-b]]\n"},
      {"style references only", "[style]\n$cls[[@card]]\n    padding: 4 $money\n$cls[[@x_1]]: color:red\n"},
      {"bare sigils give nothing", "[view]\n$kw[[row]] @ $ gap:4\n"},
      {"adjacent references", "[view]\n$kw[[row]] $cls[[@a]]$cls[[@b]] $var[[$x]]$var[[$y]]\n"},
      {"header lines", "[view]\n[preview \"Main\"]\n$fn[[Card]]\n"},
      {"non-ASCII before a name counts UTF-16 units",
       "[view]\n$kw[[text]] \"é😀\" $cls[[@big]] $var[[$n]]\n"},
      {"indented by a tab", "[view]\n\t$kw[[col]]\n"},
      {"carriage returns", "[view]\r\n$kw[[col]] $cls[[@a]]\r\n"},
  };
  for (const auto& c : cases) {
    const Annotations a(c.annotated);
    const auto data = semantic_tokens(a.code());
    EXPECT_EQ(decode(data), marked(a)) << c.name;
  }
}

TEST(SemanticTokens, DeltaEncoding) {
  // The tokens of the line "col @main gap:$spacing" on line 2, nothing before.
  EXPECT_THAT(semantic_tokens("[view]\n\ncol @main gap:$spacing\n"),
              ::testing::ElementsAre(2, 0, 3, 0, 0, 0, 4, 5, 2, 0, 0, 10, 8, 3, 0));
  // Starts are absolute again after a line change; the first token counts from (0, 0).
  EXPECT_THAT(semantic_tokens("[view]\n  row @a\n    $b\n"),
              ::testing::ElementsAre(1, 2, 3, 0, 0, 0, 4, 2, 2, 0, 1, 4, 2, 3, 0));
  EXPECT_TRUE(semantic_tokens("").empty());
}

}  // namespace
}  // namespace kovix::features
