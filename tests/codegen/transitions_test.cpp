/*
 * These tests cover parse_transition, which turns an element's transition attributes into
 * (property, motion expression) pairs plus readable error messages, and number_list_literals,
 * which checks comma-separated numbers. Each clause case builds a component whose style defines an
 * @paint class with fill and stroke, parses its single view element against the context's style
 * classes, and compares both lists in order. tween and problem build the expected motion
 * expressions and error texts.
 */
#include "codegen/transitions.hpp"

#include <gtest/gtest.h>

#include "emitter_test_helpers.hpp"

namespace kovix::codegen {
namespace {

using testing::ParsedComponent;
using Pairs = std::vector<std::pair<std::string, std::string>>;
using Messages = std::vector<std::string>;

// EaseOut is the default, matching a clause that names no easing.
std::string tween(std::string_view millis, std::string_view easing = "EaseOut") {
  return "motion::tween(std::time::Duration::from_millis(" + std::string(millis) +
         "), motion::Easing::" + std::string(easing) + ")";
}

// Every clause error starts with "transition:" followed by the property and a space.
std::string problem(std::string_view property, std::string_view message) {
  return "transition:" + std::string(property) + " " + std::string(message);
}

// Shared by two cases, including the one that checks error order.
const std::string kInvalidFast =
    problem("opacity", "has an invalid duration `fast` (expected e.g. `200ms` or `0.3s`)");

struct TransitionCase {
  const char* name;
  std::string element;  // a view line; the component's style has @paint with fill and stroke
  // Pairs in clause order; a property may appear more than once.
  Pairs transitions;
  // Clause errors come first, then properties that have no value to animate.
  Messages errors;
};

TEST(ParseTransition, Clauses) {
  const std::string unsupported =
      "transition: unsupported property `width` (supported: opacity, fill, stroke, color, rotate, scale, "
      "scale_x, scale_y, translate_x, translate_y)";
  const TransitionCase cases[] = {
      {"milliseconds", "col opacity:0.5 transition: opacity 200ms", {{"opacity", tween("200")}}, {}},
      {"seconds and easing",
       "col opacity:1 transition: opacity 0.3s ease-in",
       {{"opacity", tween("300", "EaseIn")}},
       {}},
      {"every named easing",
       "col opacity:1 fill:#fff stroke:#000 scale:2 transition: opacity 1ms linear, fill 2ms ease-out, "
       "stroke 3ms ease-in-out, scale 4ms",
       {{"opacity", tween("1", "Linear")},
        {"fill", tween("2", "EaseOut")},
        {"stroke", tween("3", "EaseInOut")},
        {"scale", tween("4")}},
       {}},
      {"spring takes no easing",
       "col fill:#fff transition: fill spring(170, 26) ease-in",
       {{"fill", "motion::spring(170.0, 26.0)"}},
       {}},
      {"cubic bezier",
       "col scale:2 transition: scale 250ms cubic-bezier(0.4, 0, 0.2, 1)",
       {{"scale", tween("250", "CubicBezier(0.4, 0.0, 0.2, 1.0)")}},
       {}},
      {"halves round away from zero",
       "col opacity:1 transition: opacity 1.5ms, opacity 2.4ms, opacity 2.5ms",
       {{"opacity", tween("2")}, {"opacity", tween("2")}, {"opacity", tween("3")}},
       {}},
      {"negative and huge saturate",
       "col opacity:1 transition: opacity -5ms, opacity 1e30ms, opacity nanms",
       {{"opacity", tween("0")}, {"opacity", tween("18446744073709551615")}, {"opacity", tween("0")}},
       {}},
      {"bad durations",
       "col opacity:1 transition: opacity 200, opacity fast, opacity s, opacity ms",
       {},
       {problem("opacity", "has an invalid duration `200` (expected e.g. `200ms` or `0.3s`)"), kInvalidFast,
        problem("opacity", "has an invalid duration `s` (expected e.g. `200ms` or `0.3s`)"),
        problem("opacity", "has an invalid duration `ms` (expected e.g. `200ms` or `0.3s`)")}},
      {"property alone and unknown property",
       "col opacity:1 transition: opacity, width 200ms",
       {},
       {"transition:opacity needs a duration (e.g. `200ms`) or a `spring(stiffness, damping)`", unsupported}},
      {"empty clauses are skipped",
       "col opacity:1 fill:#fff transition: opacity 200ms, , fill 1s,",
       {{"opacity", tween("200")}, {"fill", tween("1000")}},
       {}},
      {"malformed springs",
       "col opacity:1 transition: opacity spring(1), opacity spring(1,x), opacity spring()",
       {},
       {problem("opacity", "has a malformed `spring(...)` (expected `spring(stiffness, damping)`)"),
        problem("opacity", "has a non-numeric value `x`"), problem("opacity", "has a non-numeric value ``")}},
      {"malformed easings",
       "col opacity:1 transition: opacity 200ms spring(1, 2), opacity 1ms cubic-bezier(1, 2), opacity 1ms "
       "cubic-bezier()",
       {},
       {problem("opacity",
                "has an unknown easing `spring(1, 2)` (expected "
                "linear|ease-in|ease-out|ease-in-out|cubic-bezier(...)|spring(...))"),
        problem("opacity", "has a malformed `cubic-bezier(...)` (expected 4 numbers)"),
        problem("opacity", "has a non-numeric value ``")}},
      {"nothing to animate",
       "col transition: color 200ms",
       {},
       {"transition:color has no matching `color:` value on this element to animate"}},
      {"a class supplies the value",
       "col @paint transition: fill 200ms, stroke 1ms",
       {{"fill", tween("200")}, {"stroke", tween("1")}},
       {}},
      {"clause errors come before unmatched pairs",
       "col transition: color 1ms, opacity fast",
       {},
       {kInvalidFast, "transition:color has no matching `color:` value on this element to animate"}},
      {"no transition attribute", "col opacity:1", {}, {}},
      {"empty value", "col opacity:1 transition:", {}, {}},
  };
  for (const TransitionCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Any element can use @paint, so fill and stroke can come from the class instead of the
    // element.
    ParsedComponent parsed("[style]\n@paint\n    fill: #fff\n    stroke: #000\n[view]\n" + c.element);
    const ElementTransitions got = parse_transition(parsed.context().style_classes, parsed.element());
    EXPECT_EQ(got.transitions, c.transitions);
    EXPECT_EQ(got.errors, c.errors);
  }
}

// Both forms are read, in the order they appear on the line.
TEST(ParseTransition, EveryTransitionAttributeIsRead) {
  // The parser keeps a colon-form transition last on its line; the bracket form may come earlier.
  ParsedComponent parsed(
      testing::view_text("col opacity:1 fill:#fff transition(opacity 1ms) transition: fill 2ms"));
  const ElementTransitions got = parse_transition(parsed.context().style_classes, parsed.element());
  EXPECT_EQ(got.transitions, (Pairs{{"opacity", tween("1")}, {"fill", tween("2")}}));
  EXPECT_TRUE(got.errors.empty());
}

TEST(ParseTransition, TheMapKeepsTheLastPairOfAProperty) {
  ElementTransitions transitions;
  transitions.transitions = {{"opacity", "a"}, {"fill", "b"}, {"opacity", "c"}};
  // A later pair for the same property replaces the earlier one, so opacity maps to "c" and two
  // entries remain.
  const TransitionMap map = transitions.map();
  EXPECT_EQ(map.size(), 2u);
  EXPECT_EQ(map.at("opacity"), "c");
  EXPECT_EQ(map.at("fill"), "b");
}

// Items are trimmed and turned into float literals ("-2.5e1" gives "-25.0", "inf" gives
// f32::INFINITY). The error names only the first bad item, so an empty item, including a trailing
// comma, reports empty text, and "z" is never reached.
TEST(NumberListLiterals, NumbersOrTheFirstBadItem) {
  using Numbers = std::vector<std::string>;
  auto numbers = [](std::string_view text) { return number_list_literals(text).value(); };
  auto error = [](std::string_view text) { return number_list_literals(text).error(); };
  EXPECT_EQ(numbers("170, 26"), (Numbers{"170.0", "26.0"}));
  EXPECT_EQ(numbers(" 0.4 ,0, -2.5e1 "), (Numbers{"0.4", "0.0", "-25.0"}));
  EXPECT_EQ(numbers("inf"), (Numbers{"f32::INFINITY"}));
  EXPECT_EQ(error(""), "has a non-numeric value ``");
  EXPECT_EQ(error("1,,2"), "has a non-numeric value ``");
  EXPECT_EQ(error("1,2,"), "has a non-numeric value ``");
  EXPECT_EQ(error("1, x y ,z"), "has a non-numeric value `x y`");
}

}  // namespace
}  // namespace kovix::codegen
