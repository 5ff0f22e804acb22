#pragma once
// Hover from the markup of a `[view]` line: the constructor a built-in element tag stands for,
// or what the value of a colour property resolves to.

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "component/model.hpp"
#include "component/project_settings.hpp"
#include "protocol/records.hpp"

namespace kovix::features {

// A Markdown hover without range, or none. `settings` may be null.
std::optional<lsp::Hover> hover(const component::ComponentFile& component, std::string_view text,
                                std::uint32_t line, std::uint32_t character,
                                const component::ProjectSettings* settings);

// The project settings, read when first asked for; null when there are none.
using SettingsSource = std::function<const component::ProjectSettings*()>;
// The same hover, asking for the settings only where the answer depends on them (a colour
// value): a hover on a tag reads nothing around the document.
std::optional<lsp::Hover> hover(const component::ComponentFile& component, std::string_view text,
                                std::uint32_t line, std::uint32_t character, const SettingsSource& settings);

// A colour name resolved against the document's constants, the theme's fields, the named
// colours and hex literals, in that order; `theme.<field>` against the theme's fields only.
std::optional<lsp::Hover> color_hover(const std::vector<component::StyleConstant>& constants,
                                      std::string_view name, const component::ProjectSettings* settings);

}  // namespace kovix::features
