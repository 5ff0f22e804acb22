#include "codegen/colors.hpp"

#include <algorithm>

#include "codegen/signals.hpp"
#include "codegen/style_values.hpp"
#include "codegen/text_scan.hpp"
#include "component/naming.hpp"
#include "support/unicode.hpp"

namespace kovix::codegen {

namespace {

constexpr std::string_view kSignalRead = "{}.get()";
constexpr std::string_view kThemeField = "use_theme::<{}>().{}";

struct NamedColor {
  std::string_view name;
  std::string_view code;
};
constexpr NamedColor kNamedColors[] = {
    {"white", "Color::WHITE"},
    {"black", "Color::BLACK"},
    {"transparent", "Color::TRANSPARENT"},
};

}  // namespace

std::string color_value_code(const CodegenContext& context, std::string_view value) {
  const std::string_view v = trim(value);
  if (v.starts_with('$') && component::is_rust_identifier(v.substr(1)))
    return fill(kSignalRead, {marked_view_text(v.substr(1))});
  if (v.starts_with('#')) return hex_color_code(v);
  const bool has_signal = v.find('$') != std::string_view::npos;
  if (!has_signal) {
    if (std::optional<std::string> theme_field = theme_value_code(v, context.theme)) return *theme_field;
  }
  if (has_signal || v.find('(') != std::string_view::npos) return rewrite_signal_reads(v, true);
  if (v.starts_with("Color::")) return std::string(v);
  for (const NamedColor& named : kNamedColors) {
    if (v == named.name) return std::string(named.code);
  }
  if (context.is_local_name(v)) return std::string(v);
  const std::string field = component::to_snake_case(v);
  // A name with no identifier character in it has no field to name: "use_theme::<T>()." would not
  // even parse, so it stays the (undefined) constant and the compiler reports it at its line.
  // A colour the component's own [style] defines is that constant, theme or not: a theme field of
  // that name may not exist, and the local definition is what the author sees.
  if (!context.theme || field.empty() || named_style_constant(context.style_constants, v, true))
    return component::prefixed_const_name("COLOR_", v);
  return fill(kThemeField, {*context.theme, field});
}

}  // namespace kovix::codegen
