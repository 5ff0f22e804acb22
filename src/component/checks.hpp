#pragma once
// The semantic checks of a parsed component: names in the `[view]` tree that resolve to nothing
// (style classes, widgets, translation keys, theme fields, colours), widgets placed inside
// content the framework rebuilds, and lines under a `match` that cannot be arms. A pure function
// of the parse and of the project context the caller gathers; preview bodies, `[style]` and
// `[logic]` are not checked.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "component/model.hpp"

namespace kovix::component {

// The protocol severity is the value plus one.
enum class Severity : std::uint8_t { Error = 0, Warning = 1 };

struct SemanticDiagnostic {
  std::string message;
  std::optional<std::string> code;  // the checks never set one
  std::size_t line = 0;             // 1-based line of the element that holds the finding
  Severity severity = Severity::Error;
  friend bool operator==(const SemanticDiagnostic&, const SemanticDiagnostic&) = default;
};

struct ThemeContext {
  std::set<std::string> fields;            // the theme struct's colour field names; may be empty
  std::optional<std::string> struct_name;  // `theme` of table `kovix` in kovix.toml
  // Its other fields, each with its type as written: a colour property cannot name them, a number
  // property only those of a numeric type.
  std::map<std::string, std::string> other_fields = {};
};

// Without a theme, or with one that names no struct, no theme field or colour is looked at.
// Without a key set no translation key is looked at; an empty set leaves every key unresolved.
std::vector<SemanticDiagnostic> check_component(const ComponentFile& file, const ThemeContext* theme,
                                                const std::set<std::string>* translation_keys);

// The editor's quick fixes find two findings by these beginnings and read the name up to the
// next backquote; the messages below start with them.
inline constexpr std::string_view kStyleClassMessageStart = "Style class `@";
inline constexpr std::string_view kUnknownColorMessageStart = "Unknown color `";

// Why a line under `match` cannot be one of its arms, or none when it can: a pattern never starts
// with a keyword of the view (`if`, `else`, `for`, `match`, `let`), and a comment line may stand
// among the arms only when nothing is indented below it. Such a line is an error of its own line.
std::optional<std::string> match_arm_problem(const MatchArm& arm);
// A comment line among the arms, with nothing below it: no arm, and no error either.
bool is_comment_arm(const MatchArm& arm);

std::string style_class_message(std::string_view name);
std::string undefined_widget_message(std::string_view widget);
std::string reactive_widget_message(std::string_view widget);
std::string translation_key_message(std::string_view key, std::string_view label);
std::string theme_field_message(std::string_view field, std::string_view attribute);
// A theme field whose type is not what the attribute takes; `wanted` is "a colour" or "a number".
std::string theme_field_type_message(std::string_view field, std::string_view attribute,
                                     std::string_view type, std::string_view wanted);
std::string unknown_color_message(std::string_view value);

// What a finding becomes on the wire: the whole of line `line - 1` (line 0 stays 0), from
// character 0 to the largest 32-bit character, with the protocol severity.
inline constexpr std::uint32_t kWholeLineEnd = 4294967295u;
std::uint32_t protocol_line(std::size_t line);
inline int protocol_severity(Severity severity) { return static_cast<int>(severity) + 1; }

}  // namespace kovix::component
