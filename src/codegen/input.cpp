/*
 * Emits a text input as a fresh variable built by Input::new from a value, a layout style and a
 * text style closure, followed by optional submit and placeholder setters. The five field
 * attributes feed the value, the text style and the setters. Every other attribute goes to
 * emit_layout_style, and a height derived from the text size is added when none is given.
 */
#include "codegen/input.hpp"

#include <algorithm>

#include "codegen/colors.hpp"
#include "codegen/element_style.hpp"
#include "codegen/handlers.hpp"
#include "codegen/signals.hpp"
#include "codegen/style_values.hpp"
#include "codegen/text.hpp"
#include "codegen/text_scan.hpp"
#include "support/unicode.hpp"

namespace kovix::codegen {

namespace {

using component::ViewAttribute;

// Attributes of the field itself; every other one may be a layout property.
constexpr std::string_view kFieldAttributes[] = {"size", "value", "color", "on_submit", "placeholder"};

constexpr std::string_view kDefaultValue = "Default::default()";
constexpr std::string_view kSignalValue = "{}.clone()";
constexpr std::string_view kTextStyle = "move || TextStyle::new({}, {})";
constexpr std::string_view kDefaultHeight = ".height({} * 1.4)";
constexpr std::string_view kOnSubmit = ".on_submit({})";
constexpr std::string_view kPlaceholder = ".placeholder({})";
constexpr std::string_view kOwnedText = "{}.to_string()";
constexpr std::string_view kSetup = "{}let {} = Input::new({}, {}, {})?{};";

bool is_field_attribute(std::string_view name) {
  return std::find(std::begin(kFieldAttributes), std::end(kFieldAttributes), name) !=
         std::end(kFieldAttributes);
}

// A signal is passed itself, so that the field writes what the user types back into it.
std::string value_code(const ViewAttribute* value) {
  // Examples: no value gives Default::default(), " $name " gives name.clone() with the name
  // marked, and any other text is copied trimmed.
  if (value == nullptr) return std::string(kDefaultValue);
  const std::string_view v = trim(value->value);
  if (v.starts_with('$')) return fill(kSignalValue, {marked_view_text(v.substr(1))});
  return std::string(v);
}

std::string placeholder_code(const ViewAttribute& placeholder) {
  if (placeholder.translated) return translation_call(placeholder.value);
  // A translated value goes through the translation call, a quoted one becomes an owned String
  // built from its literal, and anything else is used as an expression.
  if (placeholder.quoted) return fill(kOwnedText, {rust_string_literal(placeholder.value)});
  return std::string(trim(placeholder.value));
}

}  // namespace

NodeCode emit_input(CodegenContext& context, const std::vector<ViewAttribute>& attributes) {
  const std::string name = fresh_var_name(context, "input");
  const ViewAttribute* size = first_attribute(attributes, "size");
  const ViewAttribute* color = first_attribute(attributes, "color");
  // A missing size or color falls back to the shared text defaults.
  const std::string size_code =
      size ? number_value_code(size->value, context.theme, context.constants_for(size->value))
           : std::string(kDefaultTextSize);
  const std::string color_code =
      color ? color_value_code(context, color->value) : std::string(kDefaultTextColor);
  // The texts the closure reads, so that wrap_closure can clone what they capture; an absent color
  // contributes an empty text.
  std::vector<std::string> style_texts = {color ? color->value : std::string()};
  if (size) style_texts.push_back(size->value);
  const std::string text_style = context.wrap_closure(style_texts, fill(kTextStyle, {size_code, color_code}));

  std::string layout = "LayoutStyle::new()";
  for (const ViewAttribute& attribute : attributes) {
    // Field attributes are skipped, so "color", for example, never reaches emit_layout_style.
    if (is_field_attribute(attribute.name)) continue;
    if (std::optional<std::string> call = emit_layout_style(attribute.name, attribute.value, context.theme,
                                                            context.constants_for(attribute.value)))
      layout += *call;
  }
  // Added only when no "height" attribute exists: a size code "16.0" gives ".height(16.0 * 1.4)".
  if (first_attribute(attributes, "height") == nullptr) append_fill(layout, kDefaultHeight, {size_code});

  std::string suffix;
  // Built with the context, so the submit closure also clones the locals the function uses again.
  if (const ViewAttribute* submit = first_attribute(attributes, "on_submit"))
    append_fill(suffix, kOnSubmit, {closure_value_code(context, *submit)});
  if (const ViewAttribute* placeholder = first_attribute(attributes, "placeholder"))
    append_fill(suffix, kPlaceholder, {placeholder_code(*placeholder)});

  return NodeCode{NodeCode::Item{
      name, fill(kSetup, {indent_text(context.depth), name, value_code(first_attribute(attributes, "value")),
                          layout, text_style, suffix})}};
}

// Adapter for the emitter table; only the element's attributes are used.
NodeCode emit_input_element(CodegenContext& context, const component::ViewElement& element) {
  return emit_input(context, element.attributes);
}

}  // namespace kovix::codegen
