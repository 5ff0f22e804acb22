/*
 * Turns the `transition` attributes of a view element into pairs of property name and Rust motion
 * expression, plus one message for each clause that cannot be used. parse_transition hands every
 * `transition` value to read_transition, which cuts it into clauses at commas outside parentheses
 * and each clause into words at white space outside parentheses. The first word must be a name in
 * kAnimatable, and timing_code turns the second word, plus for a duration an optional third, into
 * a `motion::spring` or `motion::tween` expression. A pair is kept only after all clauses are
 * read, and only when the element's paint values name its property.
 */
#include "codegen/transitions.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include "codegen/element_style.hpp"
#include "codegen/style_values.hpp"
#include "codegen/text_scan.hpp"
#include "support/number.hpp"
#include "support/unicode.hpp"

namespace kovix::codegen {

namespace {

using component::ViewAttribute;

// In the order the unsupported-property message lists them.
constexpr std::string_view kAnimatable[] = {
    "opacity", "fill",    "stroke",  "color",       "rotate",
    "scale",   "scale_x", "scale_y", "translate_x", "translate_y",
};

// Filled with the clause's first word and supported_list(), so the message names all ten
// animatable properties.
constexpr std::string_view kUnsupported = "transition: unsupported property `{}` (supported: {})";
constexpr std::string_view kNeedsTiming =
    "transition:{} needs a duration (e.g. `200ms`) or a `spring(stiffness, damping)`";
// Puts the property in front of a problem text from timing_code, easing_code or
// number_list_literals. Those texts begin with "has ..." so the whole reads as one sentence, e.g.
// "transition:opacity has an invalid duration `fast` (expected ...)".
constexpr std::string_view kClauseProblem = "transition:{} {}";
constexpr std::string_view kMalformedSpring =
    "has a malformed `spring(...)` (expected `spring(stiffness, damping)`)";
constexpr std::string_view kInvalidDuration =
    "has an invalid duration `{}` (expected e.g. `200ms` or `0.3s`)";
constexpr std::string_view kMalformedBezier = "has a malformed `cubic-bezier(...)` (expected 4 numbers)";
constexpr std::string_view kUnknownEasing =
    "has an unknown easing `{}` (expected linear|ease-in|ease-out|ease-in-out|cubic-bezier(...)|spring(...))";
constexpr std::string_view kNonNumeric = "has a non-numeric value `{}`";
constexpr std::string_view kNothingToAnimate =
    "transition:{} has no matching `{}:` value on this element to animate";

constexpr std::string_view kSpring = "motion::spring({}, {})";
constexpr std::string_view kTween = "motion::tween({}, {})";
constexpr std::string_view kDuration = "std::time::Duration::from_millis({})";
constexpr std::string_view kBezier = "motion::Easing::CubicBezier({}, {}, {}, {})";
// call_arguments also needs the word to end with ')', and each min_size passed with these is the
// prefix length plus one (8 for "spring(", 14 for "cubic-bezier("). The shortest word accepted is
// therefore "spring()" with an empty inside, and the length of the inside cannot wrap below zero.
constexpr std::string_view kSpringOpen = "spring(";
constexpr std::string_view kBezierOpen = "cubic-bezier(";

struct NamedEasing {
  std::string_view word;
  std::string_view code;
};
constexpr NamedEasing kNamedEasings[] = {
    {"linear", "motion::Easing::Linear"},
    {"ease-in", "motion::Easing::EaseIn"},
    {"ease-out", "motion::Easing::EaseOut"},
    {"ease-in-out", "motion::Easing::EaseInOut"},
};
// Used when a duration clause has no third word.
constexpr std::string_view kDefaultEasing = "motion::Easing::EaseOut";

bool is_animatable(std::string_view property) {
  return std::find(std::begin(kAnimatable), std::end(kAnimatable), property) != std::end(kAnimatable);
}

// Built anew for each unsupported-property message, in kAnimatable's order and joined with ", ".
std::string supported_list() {
  std::string out;
  for (std::string_view name : kAnimatable) {
    if (!out.empty()) out += ", ";
    out += name;
  }
  return out;
}

// The commas that separate clauses stand outside parentheses; the depth may go below zero.
std::vector<std::string_view> split_clauses(std::string_view value) {
  std::vector<std::string_view> clauses;
  int depth = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    if (c == '(') ++depth;
    if (c == ')') --depth;
    if (c == ',' && depth == 0) {
      clauses.push_back(value.substr(start, i - start));
      start = i + 1;
    }
  }
  // The text after the last top-level comma is always pushed, so there is at least one clause.
  // "opacity 200ms, scale spring(170, 26)" gives "opacity 200ms" and " scale spring(170, 26)"; a
  // trailing comma gives an empty last clause, which read_transition skips after trimming.
  clauses.push_back(value.substr(start));
  return clauses;
}

// Words end at white space outside parentheses, so "spring(170, 26)" is one word.
std::vector<std::string_view> split_words(std::string_view clause) {
  std::vector<std::string_view> words;
  int depth = 0;
  std::size_t start = 0;
  // Decodes UTF-8 so that any character is_white_space accepts separates words, not only ASCII
  // spaces; offsets and lengths are in bytes of the clause.
  for (auto [c, offset, length] : Utf8Chars(clause)) {
    if (c == U'(') ++depth;
    if (c == U')') --depth;
    if (depth == 0 && is_white_space(c)) {
      // A run of several white-space characters yields no empty word, because start moves past
      // each of them.
      if (offset > start) words.push_back(clause.substr(start, offset - start));
      start = offset + length;
    }
  }
  if (clause.size() > start) words.push_back(clause.substr(start));
  return words;
}

// The inside of "open...)" when the word has that shape and at least `min_size` bytes.
std::optional<std::string_view> call_arguments(std::string_view word, std::string_view open,
                                               std::size_t min_size) {
  if (word.size() < min_size || !word.starts_with(open) || !word.ends_with(')')) return std::nullopt;
  return word.substr(open.size(), word.size() - open.size() - 1);
}

// Rounded to the nearest millisecond, halves away from zero; negative and NaN give 0 and values
// past the range saturate, as Rust's float-to-integer cast does.
std::string millis_literal(float millis) {
  // std::round takes halves away from zero, so 199.5 gives 200 and 0.4 gives 0.
  const float rounded = std::round(millis);
  // Written as a negated comparison so that NaN, for which every comparison is false, takes this
  // branch too; -3 also gives "0".
  if (!(rounded > 0)) return "0";
  // At or past this float the cast to std::uint64_t would leave the type's range, so the maximum
  // is written instead.
  if (rounded >= 18446744073709551616.0f) return std::to_string(std::numeric_limits<std::uint64_t>::max());
  return std::to_string(static_cast<std::uint64_t>(rounded));
}

std::optional<float> duration_millis(std::string_view word) {
  // "ms" is tested before "s" because "200ms" also ends with 's'. "0.3s" parses 0.3 and gives 300;
  // a word with neither ending, or whose number does not parse, gives none.
  if (word.ends_with("ms")) return parse_f32(trim(word.substr(0, word.size() - 2)));
  if (word.ends_with('s')) {
    std::optional<float> seconds = parse_f32(trim(word.substr(0, word.size() - 1)));
    if (seconds) return *seconds * 1000.0f;
  }
  return std::nullopt;
}

Result<std::string, std::string> easing_code(const std::vector<std::string_view>& words) {
  // Only the third word is read as the easing; any words after it are not looked at.
  if (words.size() < 3) return std::string(kDefaultEasing);
  const std::string_view word = words[2];
  for (const NamedEasing& easing : kNamedEasings) {
    if (word == easing.word) return std::string(easing.code);
  }
  if (std::optional<std::string_view> arguments = call_arguments(word, kBezierOpen, 14)) {
    // A non-numeric item returns number_list_literals' own message; otherwise exactly four numbers
    // are needed, so "cubic-bezier(0.4, 0, 0.2)" gives kMalformedBezier.
    auto numbers = number_list_literals(*arguments);
    if (!numbers) return Err(std::move(numbers.error()));
    const std::vector<std::string>& n = numbers.value();
    if (n.size() != 4) return Err(std::string(kMalformedBezier));
    return fill(kBezier, {n[0], n[1], n[2], n[3]});
  }
  return Err(fill(kUnknownEasing, {word}));
}

// The motion expression of a clause with a property and a timing, or the problem (without the
// "transition:<property>" prefix).
Result<std::string, std::string> timing_code(const std::vector<std::string_view>& words) {
  // Needs at least two words, which read_transition checks first. A spring returns before any
  // third word is read, so in "scale spring(170, 26) linear" the easing is ignored.
  const std::string_view timing = words[1];
  if (std::optional<std::string_view> arguments = call_arguments(timing, kSpringOpen, 8)) {
    auto numbers = number_list_literals(*arguments);
    if (!numbers) return Err(std::move(numbers.error()));
    const std::vector<std::string>& n = numbers.value();
    if (n.size() != 2) return Err(std::string(kMalformedSpring));
    return fill(kSpring, {n[0], n[1]});
  }
  // Anything other than a spring must be a duration, and the easing is read only after it parses,
  // so a bad duration hides a bad easing.
  std::optional<float> millis = duration_millis(timing);
  if (!millis) return Err(fill(kInvalidDuration, {timing}));
  auto easing = easing_code(words);
  if (!easing) return Err(std::move(easing.error()));
  // Example: "opacity 0.3s ease-in" gives 300 milliseconds and
  // `motion::tween(std::time::Duration::from_millis(300), motion::Easing::EaseIn)`.
  return fill(kTween, {fill(kDuration, {millis_literal(*millis)}), easing.value()});
}

void read_transition(std::string_view value, const std::vector<ViewAttribute>& animatable_values,
                     ElementTransitions& out) {
  // Two passes: every clause is checked first, pushing messages in clause order, and only then are
  // the surviving pairs matched against animatable_values, so all "nothing to animate" messages
  // follow the clause messages. A property named in two clauses yields two pairs.
  std::vector<std::pair<std::string, std::string>> pairs;
  for (std::string_view clause : split_clauses(value)) {
    clause = trim(clause);
    // Empty clauses, as from a trailing comma or ",,", are skipped without a message.
    if (clause.empty()) continue;
    const std::vector<std::string_view> words = split_words(clause);
    const std::string property(words.front());
    if (!is_animatable(property)) {
      out.errors.push_back(fill(kUnsupported, {property, supported_list()}));
      continue;
    }
    // A lone property has no timing, and timing_code reads words[1].
    if (words.size() == 1) {
      out.errors.push_back(fill(kNeedsTiming, {property}));
      continue;
    }
    auto code = timing_code(words);
    if (!code) {
      out.errors.push_back(fill(kClauseProblem, {property, code.error()}));
      continue;
    }
    pairs.emplace_back(property, std::move(code.value()));
  }
  for (auto& [property, code] : pairs) {
    const bool has_value =
        std::any_of(animatable_values.begin(), animatable_values.end(),
                    [&](const ViewAttribute& attribute) { return attribute.name == property; });
    if (has_value) {
      out.transitions.emplace_back(std::move(property), std::move(code));
    } else {
      // The property fills both placeholders: "transition:fill has no matching `fill:` value on
      // this element to animate".
      out.errors.push_back(fill(kNothingToAnimate, {property, property}));
    }
  }
}

}  // namespace

TransitionMap ElementTransitions::map() const {
  TransitionMap out;
  // insert_or_assign lets a later pair for a property replace an earlier one, whether it came from
  // a later clause or a later attribute.
  for (const auto& [property, code] : transitions) out.insert_or_assign(property, code);
  return out;
}

ElementTransitions parse_transition(const std::vector<component::StyleClass>& style_classes,
                                    const component::ViewElement& element) {
  ElementTransitions out;
  const bool has_transition =
      std::any_of(element.attributes.begin(), element.attributes.end(),
                  [](const ViewAttribute& attribute) { return attribute.name == "transition"; });
  // Without a `transition` attribute the paint properties are never computed and the result is
  // empty.
  if (!has_transition) return out;
  // The element's attributes come first in this list, so it answers for both.
  const std::vector<ViewAttribute> values = paint_properties(style_classes, element);
  // Several `transition` attributes all append to the same result, in attribute order.
  for (const ViewAttribute& attribute : element.attributes) {
    if (attribute.name == "transition") read_transition(attribute.value, values, out);
  }
  return out;
}

Result<std::vector<std::string>, std::string> number_list_literals(std::string_view text) {
  std::vector<std::string> numbers;
  std::size_t start = 0;
  while (true) {
    // Items are cut at every comma, with no regard to parentheses, and each is trimmed, so "170,
    // 26" gives "170" and "26". The loop stops at the first item that does not parse, so later
    // items go unchecked.
    const std::size_t comma = text.find(',', start);
    const std::string_view item =
        trim(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    std::optional<float> number = parse_f32(item);
    if (!number) return Err(fill(kNonNumeric, {item}));
    // Each number is written anew by f32_literal rather than copied from the text.
    numbers.push_back(f32_literal(*number));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return numbers;
}

}  // namespace kovix::codegen
