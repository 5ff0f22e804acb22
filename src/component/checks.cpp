/*
 * Finds the semantic problems of a parsed component and returns them as diagnostics, each with a
 * line and a severity. check_component fills a CheckContext from the [style] classes and
 * constants, every word of [logic], the names its top-level `let`s bind, and the optional theme
 * and translation keys, then walks the view tree with check_nodes and check_element. The walk
 * carries a reactive flag, set below an `if` or `match` whose text holds `$` or a `for` whose
 * iterable starts with `$`, and never cleared deeper down. Undefined names give warnings; bad
 * `match` arms, theme fields and colours give errors.
 */
#include "component/checks.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <unordered_set>

#include "component/logic_names.hpp"
#include "component/naming.hpp"
#include "component/vocabulary.hpp"
#include "support/unicode.hpp"

namespace kovix::component {
namespace {

using NameSet = std::unordered_set<std::string_view>;

// Reported at the arm's line when a comment line has lines indented below it.
constexpr std::string_view kCommentArmMessage =
    "a comment cannot be a `match` arm: the lines indented below it belong to no pattern";

// Leading white space is ignored, so an indented "// note" counts.
bool starts_comment(std::string_view line) { return trim_start(line).starts_with("//"); }

// "t" and the ellipsis between double quotes: how a translated text literal is named.
constexpr std::string_view kTranslatedTextLabel = "t\"\u2026\"";

// The string_view sets point into the component's own strings, so a context must not outlive its
// ComponentFile. theme and translation_keys may be null: a null key set turns key checks off, and
// theme is read only when theme_configured is set.
struct CheckContext {
  NameSet class_names;
  NameSet constant_names;
  NameSet logic_identifiers;
  std::unordered_set<std::string> logic_bindings;  // the names the top-level `let`s of [logic] bind
  const ThemeContext* theme = nullptr;
  const std::set<std::string>* translation_keys = nullptr;
  bool theme_configured = false;
};

// ASCII only: a word starts with a letter or '_' and may go on with digits.
bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
bool is_word_start(char c) { return is_ascii_letter(c) || c == '_'; }
bool is_word_char(char c) { return is_word_start(c) || is_ascii_digit(c); }

// Every word of the logic text, comments and string literals included: a name mentioned
// anywhere counts as defined.
void collect_logic_identifiers(std::string_view logic, NameSet& out) {
  std::size_t i = 0;
  while (i < logic.size()) {
    // A byte that cannot start a word is skipped, so in "2px" only "px" is collected; the set
    // holds views into logic.
    if (!is_word_start(logic[i])) {
      ++i;
      continue;
    }
    const std::size_t start = i;
    while (i < logic.size() && is_word_char(logic[i])) ++i;
    out.insert(logic.substr(start, i - start));
  }
}

// The set compares std::string, so the name is copied for each lookup.
bool contains(const std::set<std::string>& set, std::string_view name) {
  return set.find(std::string(name)) != set.end();
}

void add(std::vector<SemanticDiagnostic>& out, std::size_t line, Severity severity, std::string message) {
  out.push_back({std::move(message), std::nullopt, line, severity});
}

void check_translation_key(const CheckContext& context, std::size_t line, std::string_view value,
                           std::string_view label, std::vector<SemanticDiagnostic>& out) {
  const std::string_view key = trim(value);
  // A key that is empty after trimming is never reported.
  if (key.empty() || contains(*context.translation_keys, key)) return;
  add(out, line, Severity::Warning, translation_key_message(key, label));
}

bool is_accepted_color(const CheckContext& context, std::string_view value) {
  // A parenthesised value is a Rust expression, such as `(props.tint)()`, that the compiler checks.
  if (!value.empty() &&
      (value.front() == '#' || value.front() == '$' || value.front() == '{' || value.front() == '(')) {
    return true;
  }
  // After the prefix test the value is accepted, in this order, as a name a top-level `let` of
  // [logic] binds, one of three named colours, a `Color::` path or theme field reference, or a
  // [style] constant or colour field of the theme.
  if (context.logic_bindings.contains(std::string(value))) return true;
  if (value == "white" || value == "black" || value == "transparent") return true;
  if (value.starts_with("Color::") || theme_field_reference(value)) return true;
  return context.constant_names.contains(value) || contains(context.theme->fields, value);
}

// A field the theme lacks, or one whose type the attribute cannot take: a colour property needs a
// colour field, a number property a numeric one; any other attribute takes any field.
std::optional<std::string> theme_field_problem(const CheckContext& context, std::string_view field,
                                               std::string_view attribute) {
  const ThemeContext& theme = *context.theme;
  // A field in theme.fields is reported as type Color, and only under a number property.
  if (contains(theme.fields, field)) {
    if (!is_number_property(attribute)) return std::nullopt;
    return theme_field_type_message(field, attribute, "Color", "a number");
  }
  // A field in neither set is unknown. One in other_fields fails under a colour property whatever
  // its type, and under a number property unless is_numeric_type accepts its type name; under any
  // other attribute it passes.
  const auto other = theme.other_fields.find(std::string(field));
  if (other == theme.other_fields.end()) return theme_field_message(field, attribute);
  if (is_color_property(attribute))
    return theme_field_type_message(field, attribute, other->second, "a colour");
  if (is_number_property(attribute) && !is_numeric_type(other->second)) {
    return theme_field_type_message(field, attribute, other->second, "a number");
  }
  return std::nullopt;
}

void check_nodes(const ViewNodes& nodes, const CheckContext& context, bool reactive,
                 std::vector<SemanticDiagnostic>& out);

void check_element(const ViewElement& element, const CheckContext& context, bool reactive,
                   std::vector<SemanticDiagnostic>& out) {
  const std::size_t line = element.line;
  // Each listed class missing from [style] gets its own warning, so a name listed twice warns
  // twice.
  for (const std::string& name : element.classes) {
    if (!context.class_names.contains(name)) {
      add(out, line, Severity::Warning, style_class_message(name));
    }
  }

  if (element.tag == "widget" && element.text) {
    // A widget counts as defined when its name appears as a word anywhere in [logic], even in a
    // comment. A text that is not an identifier is not checked for a definition, yet a non-empty
    // one is still reported inside a reactive block; one element can get both warnings.
    const std::string_view widget = trim(*element.text);
    if (is_rust_identifier(widget) && !context.logic_identifiers.contains(widget)) {
      add(out, line, Severity::Warning, undefined_widget_message(widget));
    }
    if (!widget.empty() && reactive) {
      add(out, line, Severity::Warning, reactive_widget_message(widget));
    }
  }

  if (context.translation_keys) {
    // Only translated texts and translated attributes are checked, and only when a key set was
    // given; the label says which, e.g. `title:`.
    if (element.text_translated && element.text) {
      check_translation_key(context, line, *element.text, kTranslatedTextLabel, out);
    }
    for (const ViewAttribute& attribute : element.attributes) {
      if (!attribute.translated) continue;
      check_translation_key(context, line, attribute.value, "`" + attribute.name + ":`", out);
    }
  }

  // Theme and colour checks need a theme with a struct name; without one, neither loop runs.
  if (context.theme_configured) {
    for (const ViewAttribute& attribute : element.attributes) {
      const auto field = theme_field_reference(trim(attribute.value));
      // A reference whose field is not a Rust identifier is skipped.
      if (!field || !is_rust_identifier(*field)) continue;
      if (std::optional<std::string> problem = theme_field_problem(context, *field, attribute.name)) {
        add(out, line, Severity::Error, std::move(*problem));
      }
    }
    for (const ViewAttribute& attribute : element.attributes) {
      if (!is_color_property(attribute.name)) continue;
      if (!is_accepted_color(context, attribute.value)) {
        add(out, line, Severity::Error, unknown_color_message(attribute.value));
      }
    }
  }

  // Children inherit the flag unchanged; only control flow can turn it on.
  check_nodes(element.children, context, reactive, out);
}

void check_nodes(const ViewNodes& nodes, const CheckContext& context, bool reactive,
                 std::vector<SemanticDiagnostic>& out) {
  // Nodes other than elements, `if`, `match` and `for` are not checked.
  for (const ViewNode& node : nodes) {
    if (const auto* element = node.get_if<ViewElement>()) {
      check_element(*element, context, reactive, out);
    } else if (const auto* if_node = node.get_if<IfNode>()) {
      // An `else if` is an else branch holding one If node: it inherits the flag like any node.
      const bool inner = reactive || if_node->condition.find('$') != std::string::npos;
      check_nodes(if_node->then_children, context, inner, out);
      if (if_node->else_children) check_nodes(*if_node->else_children, context, inner, out);
    } else if (const auto* match = node.get_if<MatchNode>()) {
      const bool inner = reactive || match->scrutinee.find('$') != std::string::npos;
      for (const MatchArm& arm : match->arms) {
        // Each arm is checked at its own line before its children are walked.
        if (std::optional<std::string> problem = match_arm_problem(arm)) {
          add(out, arm.line, Severity::Error, std::move(*problem));
        }
        check_nodes(arm.children, context, inner, out);
      }
    } else if (const auto* for_node = node.get_if<ForNode>()) {
      // Only an iterable that starts with a signal makes the list reactive.
      const bool inner = reactive || trim_start(for_node->iterable).starts_with('$');
      check_nodes(for_node->children, context, inner, out);
    }
  }
}

}  // namespace

std::vector<SemanticDiagnostic> check_component(const ComponentFile& file, const ThemeContext* theme,
                                                const std::set<std::string>* translation_keys) {
  CheckContext context;
  for (const StyleClass& c : file.style.classes) context.class_names.insert(c.name);
  for (const StyleConstant& c : file.style.constants) context.constant_names.insert(c.name);
  collect_logic_identifiers(file.logic, context.logic_identifiers);
  // logic_let_names returns owned names, which are moved into the set.
  for (std::string& name : logic_let_names(file.logic)) context.logic_bindings.insert(std::move(name));
  context.theme = theme;
  context.translation_keys = translation_keys;
  // A theme without a struct name counts as not configured.
  context.theme_configured = theme != nullptr && theme->struct_name.has_value();

  std::vector<SemanticDiagnostic> out;
  // The walk starts non-reactive at the view's top level.
  check_nodes(file.view, context, false, out);
  return out;
}

std::optional<std::string> match_arm_problem(const MatchArm& arm) {
  const std::string_view line = trim_start(arm.pattern);
  // A comment pattern fails only when something is indented below it.
  if (starts_comment(line)) {
    if (arm.children.empty()) return std::nullopt;
    return std::string(kCommentArmMessage);
  }
  std::size_t end = 0;
  while (end < line.size() && is_word_char(line[end])) ++end;
  const std::string_view word = line.substr(0, end);
  if (word != "if" && word != "else" && word != "for" && word != "match" && word != "let")
    return std::nullopt;
  std::string m = "`";
  m += word;
  m += "` cannot start a `match` arm: each line indented under `match` is a pattern, and what the arm "
       "shows is indented below its pattern";
  return m;
}

// The comment arms that match_arm_problem lets pass: a comment line with nothing below it.
bool is_comment_arm(const MatchArm& arm) { return starts_comment(arm.pattern) && arm.children.empty(); }

std::string style_class_message(std::string_view name) {
  std::string m(kStyleClassMessageStart);
  m += name;
  m += "` is not defined in [style]";
  return m;
}

// Example: for chart the message is "`widget "chart"` references `chart`, which is not defined in
// [logic]".
std::string undefined_widget_message(std::string_view widget) {
  std::string m = "`widget \"";
  m += widget;
  m += "\"` references `";
  m += widget;
  m += "`, which is not defined in [logic]";
  return m;
}

// Names the widget twice and points to the `build` form, whose expression is evaluated on each
// build.
std::string reactive_widget_message(std::string_view widget) {
  std::string m = "`widget \"";
  m += widget;
  m += "\"` cannot be used inside a reactive `if`/`for`, which rebuilds its content. Use `build \"";
  m += widget;
  m += "()?\"` \u2014 an expression evaluated per build.";
  return m;
}

std::string translation_key_message(std::string_view key, std::string_view label) {
  std::string m = "Unknown translation key `";
  m += key;
  m += "` in ";
  m += label;
  m += " \u2014 not defined in any locale catalog";
  return m;
}

// Example: field "accent" under attribute "fill" gives "Unknown theme field `accent` in
// `fill:theme.accent`".
std::string theme_field_message(std::string_view field, std::string_view attribute) {
  std::string m = "Unknown theme field `";
  m += field;
  m += "` in `";
  m += attribute;
  m += ":theme.";
  m += field;
  m += "`";
  return m;
}

// Example: field "gap" of type "f32" under "stroke", wanting "a colour", gives "Theme field `gap`
// is `f32`, but `stroke:theme.gap` needs a colour".
std::string theme_field_type_message(std::string_view field, std::string_view attribute,
                                     std::string_view type, std::string_view wanted) {
  std::string m = "Theme field `";
  m += field;
  m += "` is `";
  m += type;
  m += "`, but `";
  m += attribute;
  m += ":theme.";
  m += field;
  m += "` needs ";
  m += wanted;
  return m;
}

std::string unknown_color_message(std::string_view value) {
  std::string m(kUnknownColorMessageStart);
  m += value;
  m += "` \u2014 not in [style] constants or theme fields";
  return m;
}

// Turns a 1-based line into a 0-based std::uint32_t: 1 gives 0 and 42 gives 41; 0 also gives 0,
// and lines past the range are clamped to its maximum.
std::uint32_t protocol_line(std::size_t line) {
  if (line == 0) return 0;
  constexpr std::size_t kMax = std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(line - 1 > kMax ? kMax : line - 1);
}

}  // namespace kovix::component
