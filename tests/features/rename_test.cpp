// The markup's side of a rename: the names a rename may give, by kind of renamed thing, and the
// sentence that refuses the others; what prepare-rename selects.

#include "features/rename.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/annotations.hpp"

namespace kovix::features {
namespace {

using K = RenamedName;

// One case: a kind of name, a candidate new name, and the exact refusal expected.
struct NameCase {
  RenamedName kind;
  std::string name;
  const char* refusal;  // nullptr: the name is accepted
};

// Appends whole pieces until the result reaches `bytes`, so it may overshoot. With a four-byte
// piece and 102400, which is a multiple of 4, it is exactly 102400 bytes, the size the refusals
// quote.
std::string repeated(const std::string& piece, std::size_t bytes) {
  std::string out;
  while (out.size() < bytes) out += piece;
  return out;
}

TEST(RenameRefusal, EachKindOfNameByItsOwnGrammar) {
  const std::string big = repeated("a b\n", 100 * 1024);
  const NameCase cases[] = {
      // Rust names the engine renames.
      {K::kRustName, "total", nullptr},
      {K::kRustName, "_total", nullptr},
      {K::kRustName, "__", nullptr},
      {K::kRustName, "T2", nullptr},
      {K::kRustName,
       "gr\xC3\xB6\xC3\x9F"
       "e",
       nullptr},                         // non-ASCII letters are identifiers too
      {K::kRustName, "union", nullptr},  // a weak keyword
      {K::kRustName, "r#fn", nullptr},
      {K::kRustName, "r#match", nullptr},
      {K::kRustName, "r#total", nullptr},
      {K::kRustName, "", "the new name is empty"},
      {K::kRustName, "a b", "`a b` is not a valid Rust identifier"},
      {K::kRustName, "2a", "`2a` is not a valid Rust identifier"},
      {K::kRustName, "a-b", "`a-b` is not a valid Rust identifier"},
      {K::kRustName, "a\nb", "`a\\u{A}b` is not a valid Rust identifier"},
      {K::kRustName, std::string("a\0b", 3), "`a\\u{0}b` is not a valid Rust identifier"},
      {K::kRustName, "a\xFF", "`a\xEF\xBF\xBD` is not a valid Rust identifier"},  // invalid UTF-8
      {K::kRustName,
       "a\xE2\x86\x92"
       "b",
       "`a\xE2\x86\x92"
       "b` is not a valid Rust identifier"},
      {K::kRustName, "fn", "`fn` is a Rust keyword; write it as the raw identifier `r#fn`"},
      {K::kRustName, "async", "`async` is a Rust keyword; write it as the raw identifier `r#async`"},
      {K::kRustName, "gen", "`gen` is a Rust keyword; write it as the raw identifier `r#gen`"},
      {K::kRustName, "self", "`self` is a Rust keyword and cannot name anything else"},
      {K::kRustName, "Self", "`Self` is a Rust keyword and cannot name anything else"},
      {K::kRustName, "_", "`_` is not a valid Rust identifier: it names nothing that can be referred to"},
      {K::kRustName, "r#", "`r#` is not a valid Rust identifier: `r#` must be followed by an identifier"},
      {K::kRustName, "r#_", "`r#_` is not a valid Rust identifier: `r#` must be followed by an identifier"},
      {K::kRustName, "r#a b",
       "`r#a b` is not a valid Rust identifier: `r#` must be followed by an identifier"},
      {K::kRustName, "r#self",
       "`r#self` is not a valid Rust identifier: `self` cannot be written as a raw identifier"},
      {K::kRustName, "r#crate",
       "`r#crate` is not a valid Rust identifier: `crate` cannot be written as a raw identifier"},
      {K::kRustName, "r#super",
       "`r#super` is not a valid Rust identifier: `super` cannot be written as a raw identifier"},
      {K::kRustName, "r#Self",
       "`r#Self` is not a valid Rust identifier: `Self` cannot be written as a raw identifier"},
      {K::kRustName, big, "the new name is 102400 bytes long; a name may be at most 255 bytes"},
      {K::kRustName, std::string(255, 'a'), nullptr},
      {K::kRustName, std::string(256, 'a'),
       "the new name is 256 bytes long; a name may be at most 255 bytes"},
      // Lifetimes and labels keep their quote.
      {K::kRustLifetime, "'b", nullptr},
      {K::kRustLifetime, "'outer", nullptr},
      {K::kRustLifetime, "b",
       "`b` is not a valid lifetime or label: write a quote and an identifier, as in `'a`"},
      {K::kRustLifetime, "'",
       "`'` is not a valid lifetime or label: write a quote and an identifier, as in `'a`"},
      {K::kRustLifetime, "'_",
       "`'_` is not a valid lifetime or label: write a quote and an identifier, as in `'a`"},
      {K::kRustLifetime, "'a b",
       "`'a b` is not a valid lifetime or label: write a quote and an identifier, as in `'a`"},
      {K::kRustLifetime, "'static", "`'static` is reserved and cannot name a lifetime or label"},
      {K::kRustLifetime, "'fn", "`'fn` is not a valid lifetime or label: `fn` is a Rust keyword"},
      // Style classes: what the '@' scanner reads as one name.
      {K::kStyleClass, "card", nullptr},
      {K::kStyleClass, "card-primary", nullptr},
      {K::kStyleClass, "2x", nullptr},
      {K::kStyleClass, "_wide_", nullptr},
      {K::kStyleClass, "fn", nullptr},  // its Rust function carries a prefix
      {K::kStyleClass, "", "the new name is empty"},
      {K::kStyleClass, "a b",
       "`a b` is not a valid style class name: use ASCII letters, digits, '_' and '-'"},
      {K::kStyleClass, "a.b",
       "`a.b` is not a valid style class name: use ASCII letters, digits, '_' and '-'"},
      {K::kStyleClass, "@card",
       "`@card` is not a valid style class name: use ASCII letters, digits, '_' and '-', without the '@'"},
      {K::kStyleClass, "--",
       "`--` is not a valid style class name: use ASCII letters, digits, '_' and '-', with at least one "
       "letter "
       "or digit"},
      {K::kStyleClass, "caf\xC3\xA9",
       "`caf\xC3\xA9` is not a valid style class name: use ASCII letters, digits, '_' and '-'"},
      {K::kStyleClass, "a\nb",
       "`a\\u{A}b` is not a valid style class name: use ASCII letters, digits, '_' and '-'"},
      {K::kStyleClass, big, "the new name is 102400 bytes long; a name may be at most 255 bytes"},
      // Signals: a plain ASCII identifier, since the view references it as `$name`.
      {K::kSignal, "clicks", nullptr},
      {K::kSignal, "_n2", nullptr},
      {K::kSignal, "", "the new name is empty"},
      {K::kSignal, "a b",
       "`a b` is not a valid signal name: use ASCII letters, digits and '_', not beginning with a digit"},
      {K::kSignal, "2n",
       "`2n` is not a valid signal name: use ASCII letters, digits and '_', not beginning with a digit"},
      {K::kSignal,
       "gr\xC3\xB6\xC3\x9F"
       "e",
       "`gr\xC3\xB6\xC3\x9F"
       "e` is not a valid signal name: use ASCII letters, "
       "digits and '_', not beginning with a digit"},
      {K::kSignal, "r#fn",
       "`r#fn` is not a valid signal name: use ASCII letters, digits and '_', not beginning with a digit"},
      {K::kSignal, "_",
       "`_` is not a valid signal name: use ASCII letters, digits and '_', not beginning with a digit"},
      {K::kSignal, "fn", "`fn` is a Rust keyword and cannot name a signal"},
      {K::kSignal, "self", "`self` is a Rust keyword and cannot name a signal"},
      // Components: a tag, a file stem and the generated Rust items.
      {K::kComponent, "MyCard", nullptr},
      {K::kComponent, "card", nullptr},
      {K::kComponent, "Text", nullptr},
      {K::kComponent, "Card_2", nullptr},
      {K::kComponent, "", "the new name is empty"},
      {K::kComponent, "2card",
       "`2card` is not a valid component name: use ASCII letters, digits and '_', not beginning with a "
       "digit"},
      {K::kComponent, "my-card",
       "`my-card` is not a valid component name: use ASCII letters, digits and '_', not beginning with a "
       "digit"},
      {K::kComponent, "a b",
       "`a b` is not a valid component name: use ASCII letters, digits and '_', not beginning with a digit"},
      {K::kComponent, "text", "`text` is a built-in element and cannot name a component"},
      {K::kComponent, "if", "`if` begins control flow in [view] and cannot name a component"},
      {K::kComponent, "match", "`match` begins control flow in [view] and cannot name a component"},
      {K::kComponent, "struct", "`struct` is a Rust keyword and cannot name a component's module"},
      {K::kComponent, "Self", "`Self` is a Rust keyword and cannot name a component's module"},
      {K::kComponent, "Fn",
       "`Fn` would name the component's Rust item `fn`, which is not a valid identifier"},
      {K::kComponent, "_", "`_` holds no letter or digit to name the component's Rust items with"},
      {K::kComponent, "_2", "`_2` would name the component's Rust item `2`, which is not a valid identifier"},
      {K::kComponent, std::string(251, 'A'), nullptr},
      {K::kComponent, std::string(252, 'A'),
       "the new name is 252 bytes long; a name may be at most 251 bytes"},
      {K::kComponent, big, "the new name is 102400 bytes long; a name may be at most 251 bytes"},
  };
  for (const NameCase& c : cases) {
    const std::optional<std::string> refusal = rename_refusal(c.kind, c.name);
    // The label keeps only the first 40 bytes of the name, so a failure on the 102400-byte name
    // stays readable.
    const std::string label = c.name.substr(0, 40) + " as kind " + std::to_string(static_cast<int>(c.kind));
    if (c.refusal == nullptr) {
      EXPECT_EQ(refusal, std::nullopt) << label;
    } else {
      EXPECT_EQ(refusal, std::optional<std::string>(c.refusal)) << label;
    }
  }
}

TEST(RenameRefusal, ALongNameIsQuotedInPart) {
  const std::string name = std::string(50, 'a') + " b";
  EXPECT_EQ(
      rename_refusal(K::kSignal, name),
      "`" + std::string(40, 'a') +
          "\xE2\x80\xA6` is not a valid signal name: use ASCII letters, digits and '_', not beginning with a "
          "digit");
}

TEST(RustKeywords, StrictAndReservedButNotWeak) {
  for (const char* word : {"fn", "as", "dyn", "await", "Self", "crate", "try", "yield", "abstract", "gen"})
    EXPECT_TRUE(is_rust_keyword(word)) << word;
  // Weak keywords, a differently cased word (`Fn`), a raw form and the empty string are not
  // keywords.
  for (const char* word : {"union", "macro_rules", "raw", "safe", "Fn", "self_", "r#fn", ""})
    EXPECT_FALSE(is_rust_keyword(word)) << word;
}

using testing::Annotations;

lsp::Position position(testing::TestPosition p) { return {p.line, p.character}; }

TEST(PrepareRenameRange, MarkupNamesThenTheIdentifierUnderTheCursor) {
  struct Case {
    const char* name;
    const char* text;  // ^ the cursor, [[...]] the expected range (none: null)
  };
  const std::vector<Case> cases = {
      {"a style class", "[style]\n@card: pad:4\n[view]\ncol @[[ca^rd]]\n"},
      {"a signal in logic", "[logic]\nlet [[co^unt]] = signal(0);\n"},
      {"a component tag", "[view]\n[[Ca^rd]] title:\"a\"\n"},
      {"a built-in tag falls back to the identifier", "[view]\n[[c^ol]] gap:4\n"},
      {"a Rust word in logic", "[logic]\nfn [[sum^s]]() {}\n"},
      {"a style constant name", "[style]\nbr^and: #fff\n"},
      {"blank space between words", "[logic]\nlet a =  ^  b;\n"},
      {"before any section", "he^llo\n[view]\ncol\n"},
      {"a line past the end", "[view]\ncol\n\n^"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Annotations a(c.text);
    std::optional<lsp::Range> expected;
    if (!a.ranges().empty()) expected = lsp::Range{position(a.range().start), position(a.range().end)};
    // Cases with no marked range expect no range. That covers a style constant's name, blank
    // space, text before any section and a line past the end; a built-in tag such as `col` falls
    // back to the plain identifier's range.
    EXPECT_EQ(prepare_rename_range(a.code(), position(a.point())), expected);
  }
  // The "$" reference of a signal in the view selects the reference.
  const std::string text = "[logic]\nlet count = signal(0);\n[view]\ntext $count\n";
  std::optional<lsp::Range> reference = prepare_rename_range(text, {3, 8});
  ASSERT_TRUE(reference);
  EXPECT_EQ(reference->start.line, 3u);
  EXPECT_EQ(reference->end, (lsp::Position{3, 11}));
}

TEST(PrepareRenameRange, ACarriageReturnBeforeTheLineFeedChangesNothing) {
  // Character 9 is just past `total`, and the `\r` that follows is not taken into the word, so
  // both line endings give 4 to 9.
  EXPECT_EQ(prepare_rename_range("[logic]\r\nlet total\r\n", {1, 9}), (lsp::Range{{1, 4}, {1, 9}}));
  EXPECT_EQ(prepare_rename_range("[logic]\nlet total\n", {1, 9}), (lsp::Range{{1, 4}, {1, 9}}));
}

// A class or signal renamed to a name the component has already would merge the two: refused. The
// same rename to a free name, or to its own, is made.
TEST(RenameInMarkup, ToANameInUseIsRefused) {
  // `classes` declares `@big` and `@big2` and only uses `@wide`. In it, position 4:6 lies in
  // `@big` of `col @big`. In `signals`, position 1:5 lies in the declaration of `count`, and `n`
  // is a closure parameter there.
  const std::string classes = "[style]\n@big: pad:8\n@big2: pad:16\n[view]\ncol @big\n    text \"a\" @wide\n";
  const std::string signals =
      "[logic]\nlet count = signal(0);\nlet step = 2;\nlet bump = |n: i32| n + step;\n[view]\ntext "
      "\"{$count}\"\n";
  const struct {
    const std::string& text;
    lsp::Position at;
    const char* new_name;
    const char* refusal;  // nullptr: renamed
  } cases[] = {
      {classes, {4, 6}, "big2", "a style class `@big2` already exists"},
      {classes, {4, 6}, "wide", "a style class `@wide` already exists"},  // used, not declared
      {classes, {4, 6}, "big3", nullptr},
      {classes, {4, 6}, "big", nullptr},
      {signals, {1, 5}, "step", "`step` is already declared in this scope"},
      {signals, {1, 5}, "n", "`n` is already declared in this scope"},  // a closure's parameter
      {signals, {1, 5}, "clicks", nullptr},
      {signals, {1, 5}, "count", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.new_name);
    auto answer = rename_in_markup("file:///Card.rsx", c.text, c.at, c.new_name);
    ASSERT_TRUE(answer.has_value());
    // Here each answer holds a `Renamed`, which is either a request failure with a message or an
    // optional set of changes.
    const Renamed& renamed = std::get<Renamed>(*answer);
    if (c.refusal) {
      ASSERT_FALSE(renamed.ok());
      EXPECT_EQ(renamed.error().code, lsp::kRequestFailed);
      EXPECT_EQ(renamed.error().message, c.refusal);
      continue;
    }
    ASSERT_TRUE(renamed.ok());
    ASSERT_TRUE(renamed.value().has_value());
    // An accepted rename edits two places: the declaration and the one use in the view (`@big` in
    // both sections, or `count` and `$count`).
    EXPECT_EQ(renamed.value()->changes->at("file:///Card.rsx").size(), 2u);
  }
}

// Only the spelling is checked here: ASCII letters, digits and `_`, not beginning with a digit;
// non-ASCII letters are refused.
TEST(ComponentNames, LettersDigitsAndUnderscoreNotLeadingWithADigit) {
  for (const char* name : {"MyCard", "card", "_x", "Card2", "a_b"})
    EXPECT_TRUE(is_valid_component_name(name)) << name;
  for (const char* name : {"", "2card", "my-card", "my card", "Caf\xC3\xA9"}) {
    EXPECT_FALSE(is_valid_component_name(name)) << name;
  }
}

}  // namespace
}  // namespace kovix::features
