/*
 * Tests `check_component`, which returns semantic diagnostics for a parsed component text. `run`
 * parses the text, turns each diagnostic into a Finding of line, severity and message, and the
 * case tables compare those lists in order, so both content and ordering are pinned. The theme and
 * translation checks only run when a ThemeContext or a key set pointer is passed. The checks
 * covered are style classes, widget references, reactive regions, translation keys, theme fields
 * and colour values, lines under a `match` that cannot be arms, and the conversion of lines and
 * severities for the protocol.
 */
#include "component/checks.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "component/parser.hpp"

namespace kovix::component {
namespace {

using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Defaulted equality lets ElementsAreArray compare line, severity and message together, and
// operator<< prints a readable finding when a comparison fails.
struct Finding {
  std::size_t line;
  Severity severity;
  std::string message;
  friend bool operator==(const Finding&, const Finding&) = default;
  friend std::ostream& operator<<(std::ostream& os, const Finding& f) {
    return os << "line " << f.line << (f.severity == Severity::Error ? " error: " : " warning: ")
              << f.message;
  }
};

// One-letter aliases keep the case tables short.
constexpr Severity W = Severity::Warning;
constexpr Severity E = Severity::Error;

std::vector<Finding> run(const std::string& text, const ThemeContext* theme = nullptr,
                         const std::set<std::string>* keys = nullptr) {
  auto parsed = parse_component(text);
  EXPECT_TRUE(parsed.ok()) << (parsed.ok() ? "" : parsed.error().message);
  if (!parsed.ok()) return {};
  std::vector<Finding> out;
  for (const SemanticDiagnostic& d : check_component(*parsed, theme, keys)) {
    // None of the checks exercised here attach a code to a diagnostic, so every finding must have
    // none.
    EXPECT_FALSE(d.code.has_value());
    out.push_back({d.line, d.severity, d.message});
  }
  return out;
}

struct Case {
  const char* name;
  std::string text;
  std::vector<Finding> expected;
};

// SCOPED_TRACE adds the case name to any failure, so a mismatch in one table row shows which case
// it came from.
void run_cases(const std::vector<Case>& cases, const ThemeContext* theme = nullptr,
               const std::set<std::string>* keys = nullptr) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THAT(run(c.text, theme, keys), ElementsAreArray(c.expected));
  }
}

// Expected warning for a `widget` inside a reactive region; it suggests `build` with the name
// followed by `()?`.
std::string reactive(const std::string& widget) {
  return "`widget \"" + widget +
         "\"` cannot be used inside a reactive `if`/`for`, which rebuilds its content. Use "
         "`build \"" +
         widget + "()?\"` — an expression evaluated per build.";
}

std::string undefined(const std::string& widget) {
  return "`widget \"" + widget + "\"` references `" + widget + "`, which is not defined in [logic]";
}

// Each class reference is reported separately, even a repeat on the same line. Lines count from 1
// and include section headers. A bare `@` is checked as a name, a [style] constant does not define
// a class, names are case-sensitive, and [preview] bodies are skipped.
TEST(CheckComponent, StyleClasses) {
  run_cases({
      {"undefined class, once per reference",
       "[view]\ncol @card @card\n",
       {{2, W, "Style class `@card` is not defined in [style]"},
        {2, W, "Style class `@card` is not defined in [style]"}}},
      {"defined block and inline classes",
       "[style]\n@card\n    pad: 4\n@chip: pad:2\n[view]\ncol @card\n    row @chip\n",
       {}},
      {"a constant is no class",
       "[style]\ncard: 4\n[view]\ncol @card\n",
       {{4, W, "Style class `@card` is not defined in [style]"}}},
      {"the empty reference", "[view]\ncol @\n", {{2, W, "Style class `@` is not defined in [style]"}}},
      {"names compare case-sensitively",
       "[style]\n@Card\n    pad: 1\n[view]\ncol @card\n",
       {{5, W, "Style class `@card` is not defined in [style]"}}},
      {"preview bodies are not checked", "[view]\ncol\n[preview \"P\"]\ncol @missing\n", {}},
  });
}

// A widget name passes when it appears as a word anywhere in the [logic] text, comments included,
// after trimming the quoted text. In "2nd" the word is "nd"; the widget "2nd" gets no finding
// either. Names that are not identifiers, or blank, get no undefined finding. Only the lowercase
// `widget` tag is checked.
TEST(CheckComponent, Widgets) {
  run_cases({
      {"no word in logic", "[logic]\nlet x = 1;\n[view]\nwidget \"chart\"\n", {{4, W, undefined("chart")}}},
      {"no logic section at all", "[view]\nwidget \"chart\"\n", {{2, W, undefined("chart")}}},
      {"a comment mentioning the name is enough",
       "[logic]\n// chart goes here\n[view]\nwidget \"chart\"\n",
       {}},
      {"digits before a letter are not part of the word",
       "[logic]\nlet a = 2nd;\n[view]\nwidget \"nd\"\nwidget \"2nd\"\n",
       {}},
      {"the text is trimmed", "[logic]\nfn chart() {}\n[view]\nwidget \" chart \"\n", {}},
      {"no identifier: no undefined finding", "[view]\nwidget \"my-chart\"\n", {}},
      {"white space only: nothing", "[view]\nwidget \"  \"\n", {}},
      {"only the tag widget", "[view]\nbuild \"chart\"\nWidget \"chart\"\n", {}},
  });
}

// A `$` anywhere in an `if` or `match` condition makes the region reactive, but a `for` counts
// only when its iterable starts with `$` after white space. The flag reaches else branches and
// nested plain nodes, never siblings. On one element the undefined finding precedes the reactive
// one, and a blank name gets neither.
TEST(CheckComponent, ReactiveRegions) {
  const std::string logic = "[logic]\nlet w = 1;\n[view]\n";
  run_cases({
      {"$ anywhere in an if condition",
       logic + "if count > $limit\n    widget \"w\"\n",
       {{5, W, reactive("w")}}},
      {"plain if", logic + "if open\n    widget \"w\"\n", {}},
      {"$ inside a for iterable does not count",
       logic + "for x in items.iter().filter(|v| $on)\n    widget \"w\"\n",
       {}},
      {"for iterable starting with $ after white space",
       logic + "for x in   $items\n    widget \"w\"\n",
       {{5, W, reactive("w")}}},
      {"reactive match, same wording",
       logic + "match $mode\n    A\n        widget \"w\"\n    B\n        widget \"w\"\n",
       {{6, W, reactive("w")}, {8, W, reactive("w")}}},
      {"else branch of a reactive if",
       logic + "if $open\n    text \"a\"\nelse\n    widget \"w\"\n",
       {{7, W, reactive("w")}}},
      {"else if of a plain if becomes reactive by its own condition",
       logic + "if a\n    widget \"w\"\nelse if $b\n    widget \"w\"\n",
       {{7, W, reactive("w")}}},
      {"plain if nested in a reactive for",
       logic + "for x in $xs\n    if ok\n        col\n            widget \"w\"\n",
       {{7, W, reactive("w")}}},
      {"the flag does not leak to siblings", logic + "if $a\n    col\nwidget \"w\"\n", {}},
      {"both widget findings on one element, undefined first",
       "[view]\nif $on\n    widget \"chart\"\n",
       {{3, W, undefined("chart")}, {3, W, reactive("chart")}}},
      {"reactive finding needs no identifier",
       "[view]\nif $on\n    widget \"my-chart\"\n    widget \" \"\n",
       {{3, W, reactive("my-chart")}}},
  });
}

// Keys are trimmed, and blank keys are skipped. The text key is reported before attribute keys
// whatever its position on the line, and `tr"…"` values are checked like `t"…"`. Messages name
// t"…" for the text and the attribute otherwise.
TEST(CheckComponent, TranslationKeys) {
  const std::set<std::string> keys = {"home.title", "form.name"};
  run_cases(
      {
          {"known keys", "[view]\ntext t\"home.title\"\ninput placeholder:t\"form.name\"\n", {}},
          {"unknown text key",
           "[view]\ntext t\"home.missing\"\n",
           {{2, W, "Unknown translation key `home.missing` in t\"…\" — not defined in any locale catalog"}}},
          {"unknown attribute key, trimmed",
           "[view]\ninput placeholder:t\" form.x \"\n",
           {{2, W,
             "Unknown translation key `form.x` in `placeholder:` — not defined in any locale catalog"}}},
          {"empty key", "[view]\ninput placeholder:t\"  \"\ntext t\"\"\n", {}},
          {"untranslated values are not keys",
           "[view]\ntext \"home.missing\"\ninput placeholder:\"x.y\"\n",
           {}},
          {"text before attributes",
           "[view]\ninput a:t\"k1\" t\"k0\" b:tr\"k2\"\n",
           {{2, W, "Unknown translation key `k0` in t\"…\" — not defined in any locale catalog"},
            {2, W, "Unknown translation key `k1` in `a:` — not defined in any locale catalog"},
            {2, W, "Unknown translation key `k2` in `b:` — not defined in any locale catalog"}}},
      },
      nullptr, &keys);

  // Without a key set nothing is looked up; an empty set resolves nothing.
  EXPECT_THAT(run("[view]\ntext t\"a.b\"\n"), IsEmpty());
  // A null key set skips the lookup entirely, while an empty set reports every key.
  const std::set<std::string> none;
  EXPECT_EQ(run("[view]\ntext t\"a.b\"\n", nullptr, &none).size(), 1u);
}

// `theme.x` values are checked against the field list; `theme.` and `theme.a.b` are not. Accepted
// colours include hex, `$`, braces, Color:: paths, transparent, white, black, [style] constants
// and theme field names. Names are case-sensitive, an empty value is reported, quoted values are
// not trimmed, and `background` is no colour property.
TEST(CheckComponent, ThemeFieldsAndColors) {
  const ThemeContext theme{{"primary", "surface"}, "AppTheme"};
  const std::string style = "[style]\naccent: #ff0000\n[view]\n";
  run_cases(
      {
          {"known and unknown theme fields",
           style + "box fill:theme.primary pad:theme.accent\n",
           {{4, E, "Unknown theme field `accent` in `pad:theme.accent`"}}},
          {"theme reference that is no identifier, or empty",
           style + "box fill:theme. stroke:theme.a.b\n",
           {}},
          {"accepted colour forms",
           style + "box color:#FFF tint:$c fill:{expr} stroke:Color::RED outline:transparent "
                   "to:white from:black mid:accent shadow_color:surface\n",
           {}},
          {"case-sensitive names",
           style + "box color:White\n",
           {{4, E, "Unknown color `White` — not in [style] constants or theme fields"}}},
          {"empty colour value",
           style + "box color: pad:1\n",
           {{4, E, "Unknown color `` — not in [style] constants or theme fields"}}},
          {"quoted colour value, untrimmed",
           style + "box color:\" red\"\n",
           {{4, E, "Unknown color ` red` — not in [style] constants or theme fields"}}},
          {"only colour properties", style + "box background:red\n", {}},
          {"theme value on a colour property: field finding only",
           style + "box fill:theme.nope\n",
           {{4, E, "Unknown theme field `nope` in `fill:theme.nope`"}}},
      },
      &theme);

  // The theme checks depend on the struct name alone.
  const ThemeContext unnamed{{"primary"}, std::nullopt};
  // Without a theme struct name, or with no theme at all, neither the theme-field nor the colour
  // checks run.
  EXPECT_THAT(run(style + "box fill:theme.nope color:red\n", &unnamed), IsEmpty());
  EXPECT_THAT(run(style + "box fill:theme.nope color:red\n"), IsEmpty());
  // A named theme with no fields reports both the theme reference and the bare field name used as
  // a colour.
  const ThemeContext no_fields{{}, "AppTheme"};
  EXPECT_THAT(run(style + "box fill:theme.primary color:primary\n", &no_fields),
              ElementsAreArray(std::vector<Finding>{
                  {4, E, "Unknown theme field `primary` in `fill:theme.primary`"},
                  {4, E, "Unknown color `primary` — not in [style] constants or theme fields"}}));
}

std::string unknown_color(const std::string& value) {
  return "Unknown color `" + value + "` — not in [style] constants or theme fields";
}

// Colour names may also be bindings of top-level `let`s in [logic], including names inside
// destructuring patterns with `mut`, and any parenthesised expression is accepted. Struct fields,
// lets inside function bodies, mere mentions and type or variant names in patterns do not count. A
// binding must match whole (`accent2` fails), while the unbalanced `(x` draws no finding.
TEST(CheckComponent, ColourValuesThatAreTheAuthorsRust) {
  const ThemeContext theme{{"primary"}, "AppTheme"};
  const std::string logic =
      "[logic]\nlet accent = Color::RED;\nlet dim: Color = accent;\n"
      "let (fg, mut bg) = (accent, dim);\n";
  run_cases(
      {
          {"a let of [logic]", logic + "[view]\nbox fill:accent color:dim\n", {}},
          {"names a destructuring let binds", logic + "[view]\nbox fill:fg stroke:bg\n", {}},
          {"a parenthesised expression", "[view]\nbox fill:(props.tint)()\n", {}},
          {"a parenthesised expression with spaces",
           "[view]\nbox color:(if $hovered { a } else { b })\n",
           {}},
          {"a prop is no binding of [logic]",
           "[logic]\npub struct Props {\n    pub tint: Color,\n}\n[view]\nbox fill:tint\n",
           {{6, E, unknown_color("tint")}}},
          {"a let inside a function is out of the view's scope",
           "[logic]\nlet a = 1;\nfn f() {\n    let inner = Color::RED;\n}\n[view]\nbox fill:inner\n",
           {{7, E, unknown_color("inner")}}},
          {"a name only mentioned in [logic]",
           "[logic]\n// teal\nlet x = teal();\n[view]\nbox fill:teal\n",
           {{5, E, unknown_color("teal")}}},
          {"type and variant names of a pattern bind nothing",
           "[logic]\nlet Wrap(inner) = w;\n[view]\nbox fill:Wrap fill:inner\n",
           {{4, E, unknown_color("Wrap")}}},
          {"a binding is matched whole",
           logic + "[view]\nbox fill:accent2 fill:(x\n",
           {{6, E, unknown_color("accent2")}}},
      },
      &theme);
}

// The third member maps theme fields to types, and fields listed only among the colours are
// reported as `Color`. Number properties (size, pad, width, radius) need a number and `fill` needs
// a colour; other attributes take any field. A bare non-colour field name is no colour.
TEST(CheckComponent, ThemeFieldsOfTheKindTheAttributeNeeds) {
  const ThemeContext theme{
      {"primary"}, "AppTheme", {{"title_size", "f32"}, {"count", "usize"}, {"label", "String"}}};
  const std::string view = "[view]\n";
  auto needs = [](const std::string& attribute, const std::string& field, const std::string& type,
                  const std::string& wanted) {
    return "Theme field `" + field + "` is `" + type + "`, but `" + attribute + ":theme." + field +
           "` needs " + wanted;
  };
  run_cases(
      {
          {"numeric fields on number properties",
           view + "text size:theme.title_size\nbox pad:theme.count width:theme.title_size\n",
           {}},
          {"a colour field on a colour property", view + "box fill:theme.primary\n", {}},
          {"a number field on a colour property",
           view + "box fill:theme.title_size\n",
           {{2, E, needs("fill", "title_size", "f32", "a colour")}}},
          {"a colour field on a number property",
           view + "text size:theme.primary\n",
           {{2, E, needs("size", "primary", "Color", "a number")}}},
          {"a text field on a number property",
           view + "text radius:theme.label\n",
           {{2, E, needs("radius", "label", "String", "a number")}}},
          {"other attributes take any field",
           view + "text value:theme.label key:theme.primary on_tap:theme.count\n",
           {}},
          {"a missing field",
           view + "text size:theme.missing\n",
           {{2, E, "Unknown theme field `missing` in `size:theme.missing`"}}},
          {"a bare non-colour field name is no colour",
           view + "box fill:title_size\n",
           {{2, E, unknown_color("title_size")}}},
      },
      &theme);
}

// Within one line, findings come in this order: class, widget, translation key, theme field,
// colour. Following lines come after. The empty key set and the field-less theme make every
// reference fail, so each kind appears once.
TEST(CheckComponent, OrderOfFindings) {
  const ThemeContext theme{{}, "T"};
  const std::set<std::string> keys;
  const std::string text =
      "[view]\n"
      "widget \"w\" @a color:bad pad:theme.x label:t\"k\"\n"
      "    box @b\n"
      "row @c\n";
  EXPECT_THAT(run(text, &theme, &keys),
              ElementsAreArray(std::vector<Finding>{
                  {2, W, "Style class `@a` is not defined in [style]"},
                  {2, W, undefined("w")},
                  {2, W, "Unknown translation key `k` in `label:` — not defined in any locale catalog"},
                  {2, E, "Unknown theme field `x` in `pad:theme.x`"},
                  {2, E, "Unknown color `bad` — not in [style] constants or theme fields"},
                  {3, W, "Style class `@b` is not defined in [style]"},
                  {4, W, "Style class `@c` is not defined in [style]"},
              }));
}

// Under a `match`, a line starting with a keyword, or a comment with lines indented below it, is
// reported with the keyword in the message. substr(4) drops the four characters of "`if`" to reuse
// the rest of the text. Patterns that only begin with keyword letters are fine, and inside an arm
// an `if` is an ordinary node.
TEST(CheckComponent, LinesUnderAMatchThatCannotBeArms) {
  const std::string if_line =
      "`if` cannot start a `match` arm: each line indented under `match` is a pattern, and what the arm "
      "shows is indented below its pattern";
  const std::string for_line =
      "`for` cannot start a `match` arm: each line indented under `match` is a pattern, and what the arm "
      "shows is indented below its pattern";
  const std::string comment =
      "a comment cannot be a `match` arm: the lines indented below it belong to no pattern";
  run_cases({
      {"an if among the arms",
       "[view]\nmatch $m\n    true =>\n        text \"a\"\n    if $m\n        text \"b\"\n",
       {{5, E, if_line}}},
      {"a keyed for as the only line",
       "[view]\ncol\n    match $m\n        for x in xs key x\n            text \"{x}\"\n",
       {{4, E, for_line}}},
      {"every keyword",
       "[view]\nmatch m\n  else\n  let a = 1\n  match b\n  _ =>\n",
       {{3, E, "`else`" + if_line.substr(4)},
        {4, E, "`let`" + if_line.substr(4)},
        {5, E, "`match`" + if_line.substr(4)}}},
      {"a comment with lines below it",
       "[view]\nmatch m\n  // note\n    text \"a\"\n  _ =>\n",
       {{3, E, comment}}},
      {"patterns that look like keywords",
       "[view]\nmatch m\n  iffy =>\n  format =>\n  Some(let_x) =>\n  // just a note\n",
       {}},
      {"inside an arm, an if is a node", "[view]\nmatch $m\n  _ =>\n    if $m\n      text \"a\"\n", {}},
  });
}

// Quick fixes find their diagnostics by these prefixes, so each builder's message must start with
// its constant.
TEST(CheckComponent, QuickFixPrefixesStartTheirMessages) {
  EXPECT_TRUE(style_class_message("x").starts_with(kStyleClassMessageStart));
  EXPECT_TRUE(unknown_color_message("x").starts_with(kUnknownColorMessageStart));
}

// Lines go from 1-based to 0-based, with 0 clamped to 0; errors map to 1 and warnings to 2.
TEST(ProtocolConversion, LinesAndSeverities) {
  EXPECT_EQ(protocol_line(1), 0u);
  EXPECT_EQ(protocol_line(0), 0u);
  EXPECT_EQ(protocol_line(12), 11u);
  EXPECT_EQ(protocol_severity(Severity::Error), 1);
  EXPECT_EQ(protocol_severity(Severity::Warning), 2);
}

}  // namespace
}  // namespace kovix::component
