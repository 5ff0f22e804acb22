#include "features/hover.hpp"

#include <array>
#include <utility>

#include "component/project_settings.hpp"
#include "features/colors.hpp"
#include "features/sections.hpp"
#include "protocol/records.hpp"
#include "support/number.hpp"

namespace kovix::features {
namespace {

// The constructor each built-in element tag stands for in generated code.
constexpr std::array<std::pair<std::string_view, std::string_view>, 17> kTagConstructors = {{
    {"text", "Text::new"},
    {"col", "Container::new"},
    {"row", "Container::new"},
    {"grid", "Container::new"},
    {"box", "StyledContainer::new"},
    {"img", "Image::new"},
    {"image", "Image::new"},
    {"input", "Input::new"},
    {"svg", "Svg::new"},
    {"path", "Path::new"},
    {"scroll", "LayoutScrollArea::new"},
    {"canvas", "Canvas::new"},
    {"overlay", "Overlay::new"},
    {"lazy", "Lazy::new"},
    {"widget", "<in-scope variable>"},
    {"build", "<expression>"},
    {"children", "<slot placeholder>"},
}};

constexpr std::string_view kInScopeVariable = "<in-scope variable>";

lsp::Hover markdown(std::string value) {
  lsp::Hover hover;
  hover.contents = lsp::MarkupContent{lsp::MarkupKind::Markdown, std::move(value)};
  return hover;
}

std::optional<std::string> tag_hover_text(std::string_view tag) {
  for (const auto& [name, constructor] : kTagConstructors) {
    if (name != tag) continue;
    if (constructor == kInScopeVariable)
      return "`" + std::string(tag) + "` → references an in-scope variable";
    return "`" + std::string(tag) + "` → `" + std::string(constructor) + "()`";
  }
  return std::nullopt;
}

std::string swatch(std::string_view color, std::string_view name) {
  return "■ " + std::string(color) + " — " + std::string(name);
}

}  // namespace

std::optional<lsp::Hover> hover(const component::ComponentFile& component, std::string_view text,
                                std::uint32_t line, std::uint32_t character,
                                const component::ProjectSettings* settings) {
  return hover(component, text, line, character, [settings] { return settings; });
}

std::optional<lsp::Hover> hover(const component::ComponentFile& component, std::string_view text,
                                std::uint32_t line, std::uint32_t character, const SettingsSource& settings) {
  const auto cursor = view_cursor(text, line, character);
  if (!cursor) return std::nullopt;
  if (const auto property = cursor->value_property()) {
    if (!is_color_property(*property)) return std::nullopt;
    return color_hover(component.style.constants, cursor->token.text, settings());
  }
  if (cursor->is_first_word()) {
    if (auto value = tag_hover_text(cursor->token.text)) return markdown(std::move(*value));
  }
  return std::nullopt;
}

std::optional<lsp::Hover> color_hover(const std::vector<component::StyleConstant>& constants,
                                      std::string_view name, const component::ProjectSettings* settings) {
  auto theme_field = [&](std::string_view field) -> std::optional<lsp::Hover> {
    if (settings == nullptr || !settings->theme_fields.contains(std::string(field))) return std::nullopt;
    return markdown(settings->theme.value_or("Theme") + "." + std::string(field));
  };
  // `theme.surface` names the theme field and nothing else.
  if (const auto field = component::theme_field_reference(name)) return theme_field(*field);
  for (const component::StyleConstant& constant : constants) {
    if (constant.name != name) continue;
    const auto& value = constant.value.value;
    if (const auto* color = std::get_if<component::StyleValue::Color>(&value)) {
      return markdown(swatch(color->text, name));
    }
    if (const auto* number = std::get_if<component::StyleValue::Number>(&value)) {
      return markdown(std::string(name) + ": " + format_f32_display(number->value));
    }
    return markdown(std::string(name) + ": " + std::get<component::StyleValue::Raw>(value).text);
  }
  if (auto hover = theme_field(name)) return hover;
  if (const auto named = named_color(name)) return markdown(swatch(color_to_hex(*named), name));
  if (const auto hex = parse_hex_color(name)) return markdown("■ " + color_to_hex(*hex));
  return std::nullopt;
}

}  // namespace kovix::features
