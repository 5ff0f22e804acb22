/*
 * Emits the Rust block that builds an image element: a fresh variable bound to Image::new with the
 * element's layout style and asset source, a filter, an object fit and an optional radius. The
 * asset's own setup code is placed inside the block, before the constructor.
 */
#include "codegen/images.hpp"

#include "codegen/asset_code.hpp"
#include "codegen/element_style.hpp"
#include "codegen/signals.hpp"
#include "codegen/style_values.hpp"
#include "codegen/text_scan.hpp"
#include "support/unicode.hpp"

namespace kovix::codegen {

namespace {

constexpr std::string_view kSetup =
    "{}let {} = {\n"
    "{}{#0}    Image::new(\n"
    "{#0}        {#3},\n"
    "{#0}        {#4},\n"
    "{#0}        move || {#5},\n"
    "{#0}        {#6},\n"
    "{#0}    )?{#7}\n"
    "{#0}};";
constexpr std::string_view kRadius = ".with_radius({})";

// Only "Nearest" or "nearest" select nearest sampling; an absent attribute or any other text gives
// linear.
std::string_view filter_code(const component::ViewElement& element) {
  const component::ViewAttribute* filter = first_attribute(element.attributes, "filter");
  if (filter != nullptr) {
    const std::string_view value = trim(filter->value);
    if (value == "Nearest" || value == "nearest") return "ImageFilter::Nearest";
  }
  return "ImageFilter::Linear";
}

}  // namespace

NodeCode emit_image(CodegenContext& context, const component::ViewElement& element) {
  const std::string name = fresh_var_name(context, "img");
  const std::string indent = indent_text(context.depth);
  const AssetSourceCode source =
      asset_source_code(context, first_attribute(element.attributes, "src"), AssetKind::Image);
  // Styled as "img" for both tags, which means the plain LayoutStyle base and no default
  // direction.
  const std::string style = element_style_expr(context, "img", element.classes, element.attributes);
  const component::ViewAttribute* radius = first_attribute(element.attributes, "radius");
  const std::string radius_code =
      radius ? fill(kRadius,
                    {number_value_code(radius->value, std::nullopt, context.constants_for(radius->value))})
             : "";
  return NodeCode{NodeCode::Item{
      name, fill(kSetup, {indent, name, source.setup, style, source.source, filter_code(element),
                          object_fit_code(element.attributes), radius_code})}};
}

}  // namespace kovix::codegen
