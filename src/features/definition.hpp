#pragma once
// Go to definition from the markup of a `[view]` line: a style class reference to its class, a
// colour value to its style constant or theme field, a component tag to its component file.
// Every location covers a whole line, up to the line's length. The theme and component look-ups
// read the file system.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "component/model.hpp"
#include "component/project_settings.hpp"
#include "protocol/records.hpp"

namespace kovix::features {

// `settings` may be null.
std::optional<lsp::Location> goto_definition(const component::ComponentFile& component, std::string_view text,
                                             std::string_view uri, std::uint32_t line,
                                             std::uint32_t character,
                                             const component::ProjectSettings* settings);

// The first style constant of that name in the document (whose text is `text`), else the field of
// the theme struct in the project's Rust sources (with settings that name a theme);
// `theme.<field>` is that field.
std::optional<lsp::Location> theme_field_definition(const std::vector<component::StyleConstant>& constants,
                                                    std::string_view text, std::string_view name,
                                                    std::string_view uri,
                                                    const component::ProjectSettings* settings);

// The first component file, in path order, whose stem is the tag: below the workspace root of the
// settings, then below the document's directory.
std::optional<lsp::Location> component_definition(std::string_view tag,
                                                  const component::ProjectSettings* settings,
                                                  std::string_view uri);

}  // namespace kovix::features
