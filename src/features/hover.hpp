#pragma once
// Hover from the markup of a `[view]` line: the constructor a built-in element tag stands for,
// or what the value of a colour property resolves to.

#include <cstdint>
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

// A colour name resolved against the document's constants, the theme's fields, the named
// colours and hex literals, in that order; `theme.<field>` against the theme's fields only.
std::optional<lsp::Hover> color_hover(const std::vector<component::StyleConstant>& constants,
                                      std::string_view name, const component::ProjectSettings* settings);

}  // namespace kovix::features
