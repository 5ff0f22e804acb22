/*
 * Reads a component's source and derives the ComponentInterface that instances use to call it.
 * component_interface parses the file, then checks the view for a `children` element and locates
 * the first whole-word "struct Props" in [logic], skipping literals and comments. It cuts out the
 * struct's brace-matched body and splits it into top-level comma pieces. Each piece is parsed into
 * a name, type and optional "= default", and these fill the parallel props and prop_types lists
 * plus the option, text, colour and default flags. with_module_names then overwrites the callable
 * names with those derived from the module name.
 */
#include "codegen/interface.hpp"

#include "codegen/text_scan.hpp"
#include "codegen/transpile.hpp"
#include "component/naming.hpp"
#include "component/parser.hpp"
#include "support/rust_text.hpp"
#include "support/unicode.hpp"

namespace kovix::codegen {

namespace {

using component::ViewNode;
using component::ViewNodes;

constexpr std::string_view kPropsStruct = "struct Props";

// The lines of a field text without their line ends, skipping `//` comment lines, joined by spaces.
std::string joined_code_lines(std::string_view text) {
  std::string out;
  bool first = true;
  std::size_t start = 0;
  // `<=` lets a text ending in a line end still visit its empty last line; the npos break is what
  // ends the loop.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    std::string_view line =
        text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    // A `//` line above a field lands in that field's piece after the split, and would otherwise
    // become part of the name read before ':'.
    if (!trim_start(line).starts_with("//")) {
      if (!first) out += ' ';
      out += line;
      first = false;
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return out;
}

bool is_field_name(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    if (!is_ident_byte(c)) return false;
  }
  return true;
}

// The index of the default "=" of a field's text after its ':', or none.
std::optional<std::size_t> default_separator(std::string_view rest) {
  // A bare "=" or "= 5" gives a default with an empty type; "==" and "=>" are not separators.
  if (rest == "=") return 0;
  if (rest.starts_with('=') && rest[1] != '=' && rest[1] != '>') return 0;
  // The loop starts at index 1, so a leading '<' is counted here.
  std::size_t depth = rest.starts_with('<') ? 1 : 0;
  for (std::size_t i = 1; i < rest.size(); ++i) {
    const char c = rest[i];
    if (c == '<') {
      ++depth;
    } else if (c == '>') {
      // The '>' of "->" closes nothing, so "Fn() -> u8 = f" still finds its '='.
      if (rest[i - 1] != '-' && depth > 0) --depth;
    } else if (c == '=' && depth == 0) {
      const char before = rest[i - 1];
      const char after = i + 1 < rest.size() ? rest[i + 1] : '\0';
      const bool compound = before == '!' || before == '<' || before == '=' || before == '>';
      // Skips "!=", "<=", "==", ">=" and "=>"; "Vec<u8> = vec![]" returns 8, the '=' at depth 0.
      if (!compound && after != '=' && after != '>') return i;
    }
  }
  return std::nullopt;
}

bool has_default_attribute(const std::vector<std::string_view>& lines, std::size_t struct_line) {
  bool found = false;
  // Walks upward from the line just above the struct.
  for (std::size_t i = struct_line; i-- > 0;) {
    std::string_view trimmed = trim(lines[i]);
    if (trimmed.empty() || trimmed.starts_with("//")) continue;
    // The first line that is not an attribute ends the search, so a derive above an earlier item
    // is not counted.
    if (!trimmed.starts_with('#')) break;
    if (trimmed.find("Default") != std::string_view::npos) found = true;
  }
  return found;
}

}  // namespace

std::string closure_return_type(std::string_view ty) {
  std::string collapsed;
  bool in_space = false;
  // Runs of white space become one space, so "Fn()  ->\n String" reads as "Fn() -> String".
  for (auto [c, offset, length] : Utf8Chars(ty)) {
    if (is_white_space(c)) {
      if (!in_space) collapsed += ' ';
      in_space = true;
    } else {
      collapsed.append(ty, offset, length);
      in_space = false;
    }
  }
  if (collapsed.find("Fn()") == std::string::npos) return {};
  std::size_t arrow = collapsed.rfind("->");
  std::string_view result = arrow == std::string::npos ? std::string_view(collapsed)
                                                       : std::string_view(collapsed).substr(arrow + 2);
  result = trim(result);
  while (result.ends_with('>')) result.remove_suffix(1);
  result = trim(result);
  // Keeps only the last path segment: "::std::string::String" gives "String".
  if (std::size_t colons = result.rfind("::"); colons != std::string_view::npos)
    result = result.substr(colons + 2);
  return std::string(trim(result));
}

std::optional<PropsStructAt> find_props_struct(const std::vector<std::string_view>& logic_lines) {
  for (std::size_t index = 0; index < logic_lines.size(); ++index) {
    const std::string_view line = logic_lines[index];
    std::size_t pos = 0;
    while (pos < line.size()) {
      // Text inside literals and comments is skipped, so a quoted or commented "struct Props" is
      // not found.
      if (std::size_t next = support::skip_literal_or_comment(line, pos); next != pos) {
        pos = next;
        continue;
      }
      if (line.substr(pos).starts_with(kPropsStruct)) {
        const std::size_t end = pos + kPropsStruct.size();
        // Only a whole word matches: "struct PropsExtra" is rejected.
        const bool starts_word = pos == 0 || !is_ident_byte(line[pos - 1]);
        const bool ends_word = end >= line.size() || !is_ident_byte(line[end]);
        if (starts_word && ends_word) return PropsStructAt{index, pos};
      }
      ++pos;
    }
  }
  return std::nullopt;
}

std::vector<std::string> split_prop_fields(std::string_view body) {
  std::vector<std::string> pieces;
  std::size_t depth = 0;
  std::size_t piece_start = 0;
  std::size_t i = 0;
  const std::size_t n = body.size();
  while (i < n) {
    if (std::size_t end = support::skip_literal_or_comment(body, i); end != i) {
      i = end;
      continue;
    }
    const char c = body[i];
    // '<' is counted so the comma in "HashMap<K, V>" does not split a field; the depth never drops
    // below 0.
    if (c == '(' || c == '[' || c == '{' || c == '<') {
      ++depth;
    } else if (c == ')' || c == ']' || c == '}' || (c == '>' && (i == 0 || body[i - 1] != '-'))) {
      if (depth > 0) --depth;
    } else if (c == ',' && depth == 0) {
      pieces.emplace_back(body.substr(piece_start, i - piece_start));
      piece_start = i + 1;
    }
    ++i;
  }
  // A trailing comma leaves an empty last piece, which parse_prop_field rejects for lacking ':'.
  pieces.emplace_back(body.substr(std::min(piece_start, n)));
  return pieces;
}

std::optional<PropField> parse_prop_field(std::string_view text) {
  const std::string joined = joined_code_lines(text);
  std::string_view field = trim(joined);
  if (field.starts_with("pub ")) field.remove_prefix(4);
  field = trim_start(field);
  const std::size_t colon = field.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  std::string_view name = trim(field.substr(0, colon));
  // A piece whose name is not all identifier bytes yields none and is skipped.
  if (!is_field_name(name)) return std::nullopt;
  PropField out;
  out.name = std::string(name);
  std::string_view rest = trim_start(field.substr(colon + 1));
  if (std::optional<std::size_t> separator = default_separator(rest)) {
    out.ty = std::string(trim(rest.substr(0, *separator)));
    out.default_value = std::string(trim(rest.substr(*separator + 1)));
  } else {
    out.ty = std::string(trim(rest));
  }
  // The same two spellings that declared_type in instances.cpp strips when reading an option
  // prop's type.
  out.is_option = out.ty.starts_with("Option<") || out.ty.starts_with("Option <");
  return out;
}

bool view_has_children(const ViewNodes& nodes) {
  for (const ViewNode& node : nodes) {
    if (const auto* element = node.get_if<component::ViewElement>()) {
      // A `children` element at any depth, inside if, else, for or match branches too, makes the
      // component take slots.
      if (element->tag == "children" || view_has_children(element->children)) return true;
    } else if (const auto* if_node = node.get_if<component::IfNode>()) {
      if (view_has_children(if_node->then_children)) return true;
      if (if_node->else_children && view_has_children(*if_node->else_children)) return true;
    } else if (const auto* for_node = node.get_if<component::ForNode>()) {
      if (view_has_children(for_node->children)) return true;
    } else if (const auto* match_node = node.get_if<component::MatchNode>()) {
      for (const component::MatchArm& arm : match_node->arms) {
        if (view_has_children(arm.children)) return true;
      }
    }
  }
  return false;
}

ComponentInterface with_module_names(ComponentInterface interface, std::string_view name) {
  // These replace the snake-case tag and "<Pascal>Props" names that instance_function and
  // props_literal would otherwise derive.
  interface.function_name = component_function_name(name);
  interface.props_type = props_type_name(name);
  return interface;
}

ComponentInterface component_interface(std::string_view text) {
  auto parsed = component::parse_component(text);
  // A file that fails to parse yields the default interface: no props and no children.
  if (!parsed) return {};
  return component_interface(parsed.value());
}

ComponentInterface component_interface(const component::ComponentFile& file) {
  ComponentInterface out;
  out.takes_children = view_has_children(file.view);

  const std::string_view logic = file.logic;
  const std::vector<std::string_view> lines = split_code_lines(logic);
  const std::optional<PropsStructAt> at = find_props_struct(lines);
  if (!at) return out;
  // Relies on the line views pointing into logic: the line's start offset plus the column gives
  // the absolute position.
  const auto props = static_cast<std::size_t>(lines[at->line].data() - logic.data()) + at->column;
  const std::size_t open = logic.find('{', props + kPropsStruct.size());
  if (open == std::string_view::npos) return out;
  // Set once the brace is found, even if no field parses, so props_literal still writes "Props {
  // ..Default::default() }".
  out.has_props = true;
  const bool attribute_default = has_default_attribute(lines, at->line);

  std::string_view body;
  std::size_t depth = 1;
  // Brace matching skips literals and comments; an unclosed body leaves `body` empty and no fields
  // are read.
  for (std::size_t i = open + 1; i < logic.size();) {
    if (std::size_t end = support::skip_literal_or_comment(logic, i); end != i) {
      i = end;
      continue;
    }
    if (logic[i] == '{') ++depth;
    if (logic[i] == '}' && --depth == 0) {
      body = logic.substr(open + 1, i - open - 1);
      break;
    }
    ++i;
  }

  bool field_default = false;
  for (const std::string& piece : split_prop_fields(body)) {
    std::optional<PropField> field = parse_prop_field(piece);
    if (!field) continue;
    // Pushed together so each prop's index into prop_types matches, as declared_type relies on.
    out.props.push_back(field->name);
    out.prop_types.push_back(field->ty);
    if (field->is_option) out.optional_props.push_back(field->name);
    const std::string returns = closure_return_type(field->ty);
    // "Box<dyn Fn() -> String>" lists the field as a text prop, so prop_value wraps its value in a
    // boxed move closure.
    if (returns == "String") out.string_props.push_back(field->name);
    if (returns == "Color") out.color_props.push_back(field->name);
    if (field->default_value) field_default = true;
  }
  // Lets props_literal add "..Default::default()" when fewer attributes than props are written.
  out.has_default = attribute_default || field_default;
  return out;
}

}  // namespace kovix::codegen
