/*
 * Turns CSS text into rules and tests them against elements of a Document. add strips comments,
 * skips at-rules and splits each selector list at commas. It keeps only the selectors
 * SelectorParser accepts, each paired with a copy of its block's declarations, then stable-sorts
 * every rule held so far by specificity. matching_declarations walks the sorted rules with one
 * Matcher, which tests each selector right to left and takes one unit per compound test from a
 * work budget that the caller owns and may share across many elements. If the budget runs out
 * partway through an element, that element's whole answer is dropped.
 */
#include "codegen/svg/style_sheet.hpp"

#include <algorithm>

namespace kovix::codegen::svg {

namespace {

using Selector = StyleSheet::Selector;
using Compound = StyleSheet::Compound;
using Condition = StyleSheet::Condition;

// The CSS whitespace set; a vertical tab is not included.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Bytes from 0x80 up count as name characters so UTF-8 names pass through whole; backslash escapes
// are not understood.
bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}

std::string strip_comments(std::string_view css) {
  std::string out;
  out.reserve(css.size());
  for (std::size_t i = 0; i < css.size();) {
    if (css.compare(i, 2, "/*") == 0) {
      std::size_t end = css.find("*/", i + 2);
      // An unclosed comment drops everything from its opening onward.
      if (end == std::string_view::npos) break;
      i = end + 2;
      out += ' ';
    } else {
      out += css[i++];
    }
  }
  return out;
}

// Index just past the block that opens at `open` (a '{'), or the end of the text.
std::size_t skip_block(std::string_view css, std::size_t open) {
  // Counting depth lets a nested block, such as rules inside an at-rule, be skipped whole; with
  // unbalanced braces the rest of the text is skipped.
  int depth = 0;
  for (std::size_t i = open; i < css.size(); ++i) {
    if (css[i] == '{') ++depth;
    if (css[i] == '}' && --depth == 0) return i + 1;
  }
  return css.size();
}

// Matching recurses once per compound; no real style sheet comes near this.
constexpr std::size_t kMaxCompounds = 32;

// Reads one selector from a comma list, with i_ as the cursor into text_. Any construct outside
// the supported subset yields nullopt, so the caller drops only that selector and keeps its
// siblings.
class SelectorParser {
 public:
  explicit SelectorParser(std::string_view text) : text_(text) {}

  std::optional<Selector> parse() {
    Selector selector;
    skip_spaces();
    for (;;) {
      auto compound = parse_compound();
      if (!compound) return std::nullopt;
      selector.compounds.push_back(std::move(*compound));
      // Whether whitespace came before the next character decides between a descendant combinator
      // and an error: in "a+b" the compound stops at '+' with no space skipped, so the selector is
      // rejected.
      bool spaced = skip_spaces();
      if (at_end()) break;
      char combinator = ' ';
      if (text_[i_] == '>') {
        combinator = '>';
        ++i_;
        skip_spaces();
      } else if (!spaced) {
        return std::nullopt;
      }
      selector.combinators.push_back(combinator);
      // Checked after a combinator is pushed, when another compound is still to come, so at most
      // kMaxCompounds compounds are accepted.
      if (selector.compounds.size() >= kMaxCompounds) return std::nullopt;
    }
    // A type name adds 1, each class, attribute or :first-child test adds 100 and each id adds
    // 10000, while "*" adds nothing. For "g > #a.b" that is 1 + 10000 + 100 = 10101.
    for (const Compound& c : selector.compounds) {
      if (!c.tag.empty()) selector.specificity += 1;
      for (const Condition& condition : c.conditions) {
        selector.specificity += condition.kind == Condition::Kind::Id ? 10000 : 100;
      }
    }
    return selector;
  }

 private:
  bool at_end() const { return i_ >= text_.size(); }

  // Returns whether any whitespace was consumed, which parse uses to tell a descendant combinator
  // from an error.
  bool skip_spaces() {
    std::size_t start = i_;
    while (!at_end() && is_space(text_[i_])) ++i_;
    return i_ > start;
  }

  // Can return an empty string when the cursor is not on a name character; each caller checks for
  // that.
  std::string name() {
    std::size_t start = i_;
    while (!at_end() && is_name_char(text_[i_])) ++i_;
    return std::string(text_.substr(start, i_ - start));
  }

  // A compound is an optional type name or "*", then any run of #id, .class, [attribute] and
  // :first-child tests. It stops at the first other character, leaving it for parse to read as a
  // combinator or the end, and fails when nothing was read at all, e.g. at a leading '>'.
  std::optional<Compound> parse_compound() {
    Compound compound;
    bool any = false;
    if (!at_end() && text_[i_] == '*') {
      ++i_;
      any = true;
    } else if (!at_end() && is_name_char(text_[i_])) {
      compound.tag = name();
      any = true;
    }
    while (!at_end()) {
      char c = text_[i_];
      if (c == '#' || c == '.') {
        ++i_;
        std::string n = name();
        if (n.empty()) return std::nullopt;
        compound.conditions.push_back(
            {c == '#' ? Condition::Kind::Id : Condition::Kind::Class, std::move(n), {}});
      } else if (c == '[') {
        auto condition = parse_attribute();
        if (!condition) return std::nullopt;
        compound.conditions.push_back(std::move(*condition));
      } else if (c == ':') {
        ++i_;
        // Every pseudo-class but :first-child fails the selector, and so does a pseudo-element
        // such as "::before", whose name reads as empty.
        if (name() != "first-child") return std::nullopt;
        compound.conditions.push_back({Condition::Kind::FirstChild, {}, {}});
      } else {
        break;
      }
      any = true;
    }
    if (!any) return std::nullopt;
    return compound;
  }

  // Accepts [a], [a=v] and [a~=v], with spaces allowed inside the brackets. A quoted value is
  // taken verbatim up to the matching quote, without escapes. A bare value is a name and may be
  // empty, so "[a=]" tests for an empty value. Other operators such as "|=" fail at the '=' check.
  std::optional<Condition> parse_attribute() {
    ++i_;  // '['
    skip_spaces();
    std::string attribute = name();
    skip_spaces();
    if (attribute.empty() || at_end()) return std::nullopt;
    if (text_[i_] == ']') {
      ++i_;
      return Condition{Condition::Kind::HasAttribute, std::move(attribute), {}};
    }
    auto kind = Condition::Kind::AttributeEquals;
    if (text_[i_] == '~') {
      kind = Condition::Kind::AttributeIncludes;
      ++i_;
    }
    if (at_end() || text_[i_] != '=') return std::nullopt;
    ++i_;
    skip_spaces();
    std::string value;
    if (!at_end() && (text_[i_] == '"' || text_[i_] == '\'')) {
      char quote = text_[i_++];
      std::size_t end = text_.find(quote, i_);
      if (end == std::string_view::npos) return std::nullopt;
      value = std::string(text_.substr(i_, end - i_));
      i_ = end + 1;
    } else {
      value = name();
    }
    skip_spaces();
    if (at_end() || text_[i_] != ']') return std::nullopt;
    ++i_;
    return Condition{kind, std::move(attribute), std::move(value)};
  }

  std::string_view text_;
  std::size_t i_ = 0;
};

// Tests whether word is one of the whitespace-separated tokens of list, as class and ~= matching
// need; an empty word never matches, since only non-empty tokens are compared.
bool has_word(std::string_view list, std::string_view word) {
  std::size_t i = 0;
  while (i < list.size()) {
    while (i < list.size() && is_space(list[i])) ++i;
    std::size_t start = i;
    while (i < list.size() && !is_space(list[i])) ++i;
    if (i > start && list.substr(start, i - start) == word) return true;
  }
  return false;
}

// Evaluates selectors against one document element, starting from the rightmost compound. work_
// refers to the caller's counter, so the budget is shared by all rules and by every element tested
// with it. exhausted_ stays set once the budget reaches zero.
class Matcher {
 public:
  Matcher(const Document& document, std::size_t& work) : document_(document), work_(work) {}

  bool exhausted() const { return exhausted_; }

  // parse always yields at least one compound, so the last index is valid.
  bool matches(const Selector& selector, std::size_t element) {
    return matches_from(selector, selector.compounds.size() - 1, element);
  }

 private:
  // For a child combinator only the parent is tried. For a descendant combinator every ancestor is
  // tried in turn with backtracking, so "a b c" may retest many ancestor pairs; that repeated work
  // is what the budget bounds.
  bool matches_from(const Selector& selector, std::size_t k, std::size_t element) {
    if (!compound_matches(selector.compounds[k], element)) return false;
    if (k == 0) return true;
    std::size_t parent = document_.elements[element].parent;
    if (selector.combinators[k - 1] == '>') {
      return parent != kNoElement && matches_from(selector, k - 1, parent);
    }
    for (std::size_t a = parent; a != kNoElement; a = document_.elements[a].parent) {
      // Once the budget is spent, the ancestor walk stops; the caller discards the result anyway.
      if (exhausted_) return false;
      if (matches_from(selector, k - 1, a)) return true;
    }
    return false;
  }

  bool compound_matches(const Compound& compound, std::size_t index) {
    // Every call costs one unit, even one that then fails on the tag.
    if (work_ == 0) {
      exhausted_ = true;
      return false;
    }
    --work_;
    const Element& element = document_.elements[index];
    if (!compound.tag.empty() && compound.tag != element.tag) return false;
    for (const Condition& condition : compound.conditions) {
      const std::string* value = nullptr;
      switch (condition.kind) {
        case Condition::Kind::Id:
          value = element.attribute("id");
          if (value == nullptr || *value != condition.name) return false;
          break;
        case Condition::Kind::Class:
          value = element.attribute("class");
          if (value == nullptr || !has_word(*value, condition.name)) return false;
          break;
        case Condition::Kind::HasAttribute:
          if (element.attribute(condition.name) == nullptr) return false;
          break;
        case Condition::Kind::AttributeEquals:
          value = element.attribute(condition.name);
          if (value == nullptr || *value != condition.value) return false;
          break;
        case Condition::Kind::AttributeIncludes:
          value = element.attribute(condition.name);
          if (value == nullptr || !has_word(*value, condition.value)) return false;
          break;
        case Condition::Kind::FirstChild:
          // Compares against the first entry of the parent's children list; the root element has
          // no parent and never matches.
          if (element.parent == kNoElement || document_.elements[element.parent].children.front() != index) {
            return false;
          }
          break;
      }
    }
    return true;
  }

  const Document& document_;
  std::size_t& work_;
  bool exhausted_ = false;
};

}  // namespace

// Each call appends to rules_ and re-sorts all of them.
void StyleSheet::add(std::string_view text) {
  std::string css = strip_comments(text);
  std::string_view view = css;
  std::size_t i = 0;
  while (i < view.size()) {
    while (i < view.size() && is_space(view[i])) ++i;
    if (i >= view.size()) break;
    // A statement at-rule such as "@import x;" is skipped up to its ';'. One whose '{' comes first
    // is skipped through its matching '}', so rules inside an "@media" block are ignored.
    if (view[i] == '@') {
      std::size_t semi = view.find(';', i);
      std::size_t open = view.find('{', i);
      if (open != std::string_view::npos && (semi == std::string_view::npos || open < semi)) {
        i = skip_block(view, open);
      } else {
        i = semi == std::string_view::npos ? view.size() : semi + 1;
      }
      continue;
    }
    std::size_t open = view.find('{', i);
    // Trailing text with no '{' is ignored.
    if (open == std::string_view::npos) break;
    // Declaration blocks do not nest, so the first '}' closes the block; a missing '}' takes the
    // rest of the text.
    std::size_t close = view.find('}', open);
    if (close == std::string_view::npos) close = view.size();
    std::string_view selectors = view.substr(i, open - i);
    // Parsed once per block and copied into the rule of each selector in the list.
    NameValues declarations = parse_declarations(view.substr(open + 1, close - open - 1));
    i = close + 1;
    std::size_t start = 0;
    // The "<=" lets the piece after the last comma be read too; an empty piece, as in "a,,b" or
    // after a trailing comma, fails to parse and is skipped.
    while (start <= selectors.size()) {
      std::size_t comma = selectors.find(',', start);
      if (comma == std::string_view::npos) comma = selectors.size();
      std::string_view one = selectors.substr(start, comma - start);
      while (!one.empty() && is_space(one.back())) one.remove_suffix(1);
      if (auto selector = SelectorParser(one).parse()) {
        // order records how many rules were held before this one.
        rules_.push_back({std::move(*selector), declarations, rules_.size()});
      }
      start = comma + 1;
    }
  }
  // Stable sorting keeps sheet order among equal specificities across add calls as well, because
  // rules from earlier calls already sit before the appended ones.
  std::stable_sort(rules_.begin(), rules_.end(), [](const Rule& a, const Rule& b) {
    return a.selector.specificity < b.selector.specificity;
  });
}

// Appends each matching rule's declarations in sorted order. work is decremented in place and
// carries over to the caller's next element; a nullopt drops even the matches already found.
std::optional<NameValues> StyleSheet::matching_declarations(const Document& document, std::size_t element,
                                                            std::size_t& work) const {
  NameValues out;
  Matcher matcher(document, work);
  for (const Rule& rule : rules_) {
    bool matched = matcher.matches(rule.selector, element);
    if (matcher.exhausted()) return std::nullopt;
    if (matched) out.insert(out.end(), rule.declarations.begin(), rule.declarations.end());
  }
  return out;
}

}  // namespace kovix::codegen::svg
