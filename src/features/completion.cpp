#include "features/completion.hpp"

#include <algorithm>
#include <set>

#include "component/naming.hpp"
#include "component/project_settings.hpp"
#include "component/vocabulary.hpp"
#include "features/colors.hpp"
#include "features/sections.hpp"
#include "protocol/records.hpp"
#include "support/paths.hpp"
#include "support/rust_text.hpp"
#include "support/unicode.hpp"

namespace kovix::features {
namespace {

using Kind = lsp::CompletionItemKind;

// Only the label, the kind and the inserted text are set: these items never go through the cache.
lsp::CompletionItem make_item(std::string label, Kind kind, std::optional<std::string> insert_text = {}) {
  lsp::CompletionItem item;
  item.label = std::move(label);
  item.kind = kind;
  item.insert_text = std::move(insert_text);
  return item;
}

// Whether a quote scan of the text ends inside a string literal.
bool ends_inside_string(std::string_view text) {
  bool inside = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (!inside) {
      inside = c == '"';
    } else if (c == '"') {
      inside = false;
    } else if (c == '\\') {
      // The escaped character may be several bytes long; only a quote matters,
      // and a quote is one.
      ++i;
    }
  }
  return inside;
}

// The index of the first white-space character of the text, or npos.
std::size_t find_white_space(std::string_view text) {
  for (const auto [c, offset, length] : Utf8Chars(text)) {
    if (is_white_space(c)) return offset;
  }
  return std::string_view::npos;
}

// The text after its last white-space character (all of it when it holds none).
std::string_view last_piece(std::string_view text) {
  std::size_t start = 0;
  for (const auto [c, offset, length] : Utf8Chars(text)) {
    if (is_white_space(c)) start = offset + length;
  }
  return text.substr(start);
}

// Whether the text leaves a parenthesis or a bracket open, outside Rust literals and block comments
// (as the element lexer reads them): the cursor then stands in the Rust code of a parenthesised
// attribute (`on_press(|| value.`) or a call.
bool ends_inside_brackets(std::string_view text) {
  long depth = 0;
  for (std::size_t i = 0; i < text.size();) {
    if (std::size_t end = support::skip_literal_or_comment(text, i, {.line_comments = false}); end != i) {
      i = end;
      continue;
    }
    const char c = text[i];
    if (c == '(' || c == '[') {
      ++depth;
    } else if ((c == ')' || c == ']') && depth > 0) {
      --depth;
    }
    ++i;
  }
  return depth > 0;
}

}  // namespace

std::optional<CompletionTarget> completion_context(std::string_view text, std::uint32_t line,
                                                   std::uint32_t character) {
  if (section_at_line(text, line) != Section::View) return std::nullopt;
  const std::string_view current = line_at(text, line).value_or(std::string_view{});
  const std::string_view prefix = current.substr(0, column_to_byte(current, character));
  if (ends_inside_string(prefix)) return std::nullopt;

  const std::string_view t = trim_start(prefix);
  const std::size_t first_space = find_white_space(t);
  if (first_space == std::string_view::npos) return CompletionTarget{CompletionTarget::ElementName{}};

  const std::string_view first_word = t.substr(0, first_space);
  if (is_control_flow_keyword(first_word)) return std::nullopt;
  const std::string_view rest = t.substr(first_space);
  // A closure attribute in its colon form: Rust code runs to the end of the
  // line.
  if (rest.find(":|") != std::string_view::npos) return std::nullopt;

  const std::string_view token = last_piece(rest);
  if (token.starts_with('$')) return CompletionTarget{CompletionTarget::Variable{}};
  if (token.starts_with('@')) return CompletionTarget{CompletionTarget::StyleClass{}};
  // Rust code inside brackets is the engine's to complete.
  if (ends_inside_brackets(rest)) return std::nullopt;
  if (const std::size_t colon = token.find(':'); colon != std::string_view::npos) {
    if (is_color_property(token.substr(0, colon))) return CompletionTarget{CompletionTarget::ColorValue{}};
    return std::nullopt;
  }
  return CompletionTarget{CompletionTarget::Attributes{std::string(first_word)}};
}

std::vector<lsp::CompletionItem> element_name_completions(
    const std::vector<std::filesystem::path>& component_files) {
  std::vector<lsp::CompletionItem> items;
  for (const std::string_view tag : component::kBuiltinTags)
    items.push_back(make_item(std::string(tag), Kind::Keyword));
  for (const std::filesystem::path& file : component_files) {
    const std::string name = file.filename().string();
    const std::string_view stem = file_stem(name);
    if (!is_valid_utf8(stem) || component::is_builtin_tag(stem)) continue;
    items.push_back(make_item(std::string(stem), Kind::Module));
  }
  return items;
}

std::vector<lsp::CompletionItem> attribute_completions(std::string_view tag) {
  std::vector<lsp::CompletionItem> items;
  for (std::string& name : component::tag_attributes(tag)) {
    std::string insert = name + ":";
    items.push_back(make_item(std::move(name), Kind::Property, std::move(insert)));
  }
  return items;
}

std::vector<lsp::CompletionItem> color_completions(const component::ComponentFile& component,
                                                   const component::ProjectSettings* settings) {
  std::vector<lsp::CompletionItem> items;
  std::set<std::string, std::less<>> seen;
  const auto add = [&](std::string_view name) {
    if (seen.emplace(name).second) items.push_back(make_item(std::string(name), Kind::Color));
  };
  // A number or raw constant named as a colour names no colour in the module.
  for (const component::StyleConstant& constant : component.style.constants) {
    if (std::holds_alternative<component::StyleValue::Color>(constant.value.value)) add(constant.name);
  }
  if (settings != nullptr) {
    for (const std::string& field : settings->theme_fields) add(field);
  }
  for (const NamedColor& named : kNamedColors) add(named.name);
  return items;
}

std::vector<lsp::CompletionItem> style_class_completions(const component::ComponentFile& component) {
  std::vector<lsp::CompletionItem> items;
  for (const component::StyleClass& style_class : component.style.classes) {
    items.push_back(make_item(style_class.name, Kind::Class, style_class.name));
  }
  return items;
}

std::vector<lsp::CompletionItem> logic_name_completions(std::string_view text) {
  std::string logic;
  const std::vector<std::string_view> lines = split_lines(text);
  const std::vector<Section> sections = line_sections(text);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (sections[i] != Section::Logic) continue;
    logic.append(lines[i]);
    logic.push_back('\n');
  }
  std::vector<lsp::CompletionItem> items;
  for (const component::LogicSignal& signal : component::logic_signals(logic)) {
    items.push_back(make_item("$" + signal.name, Kind::Variable, signal.name));
  }
  return items;
}

}  // namespace kovix::features
