#include "features/definition.hpp"

#include <algorithm>
#include <filesystem>

#include "component/checks.hpp"
#include "component/project_settings.hpp"
#include "component/vocabulary.hpp"
#include "features/sections.hpp"
#include "protocol/records.hpp"
#include "protocol/text.hpp"
#include "protocol/uri.hpp"
#include "support/file_tree_cache.hpp"
#include "support/file_walk.hpp"
#include "support/paths.hpp"
#include "support/unicode.hpp"

namespace kovix::features {
namespace {

// The whole of line `line` of `text`, ending at its real length: a client may read a character
// into a signed 32-bit integer, which the whole-line end of diagnostics would overflow.
lsp::Location whole_line(std::string uri, std::string_view text, std::uint32_t line) {
  const std::string_view line_text = lsp::line_text(text, line).value_or("");
  lsp::Location location;
  location.uri = std::move(uri);
  location.range = lsp::line_range(line, line_text, 0, line_text.size());
  return location;
}

// The same for a line of a file on disk; a file that cannot be read has an empty line there.
lsp::Location whole_line_of_file(std::string uri, const std::filesystem::path& file, std::uint32_t line) {
  const auto text = read_text_file(file);
  return whole_line(std::move(uri), text.ok() ? std::string_view(text.value()) : std::string_view(), line);
}

}  // namespace

std::optional<lsp::Location> goto_definition(const component::ComponentFile& component, std::string_view text,
                                             std::string_view uri, std::uint32_t line,
                                             std::uint32_t character,
                                             const component::ProjectSettings* settings) {
  const auto cursor = view_cursor(text, line, character);
  if (!cursor) return std::nullopt;
  const std::string_view token = cursor->token.text;
  if (token.front() == '@') {
    const std::string_view name = token.substr(1);
    for (const component::StyleClass& style_class : component.style.classes) {
      if (style_class.name == name) {
        return whole_line(std::string(uri), text, component::protocol_line(style_class.line));
      }
    }
    return std::nullopt;
  }
  if (const auto property = cursor->value_property()) {
    if (!is_color_property(*property)) return std::nullopt;
    return theme_field_definition(component.style.constants, text, token, uri, settings);
  }
  if (cursor->is_first_word() && !component::is_builtin_tag(token)) {
    return component_definition(token, settings, uri);
  }
  return std::nullopt;
}

std::optional<lsp::Location> theme_field_definition(const std::vector<component::StyleConstant>& constants,
                                                    std::string_view text, std::string_view name,
                                                    std::string_view uri,
                                                    const component::ProjectSettings* settings) {
  // `theme.surface` names the theme field, never a constant.
  if (const auto field = component::theme_field_reference(name)) {
    name = *field;
  } else {
    for (const component::StyleConstant& constant : constants) {
      if (constant.name == name)
        return whole_line(std::string(uri), text, component::protocol_line(constant.line));
    }
  }
  if (settings == nullptr || !settings->theme) return std::nullopt;
  for (const component::ThemeField& field :
       *component::cached_theme_fields(settings->project_dir, *settings->theme)) {
    // The scan lists every field; the names looked up here are colours.
    if (field.name != name || !field.is_color()) continue;
    auto file_uri = lsp::path_to_uri(field.file);
    if (!file_uri) return std::nullopt;
    return whole_line_of_file(std::move(*file_uri), field.file, component::protocol_line(field.line));
  }
  return std::nullopt;
}

std::optional<lsp::Location> component_definition(std::string_view tag,
                                                  const component::ProjectSettings* settings,
                                                  std::string_view uri) {
  std::vector<std::filesystem::path> roots;
  if (settings != nullptr) roots.push_back(settings->workspace_root);
  if (const auto path = lsp::uri_to_path(uri)) {
    if (auto parent = parent_dir(*path)) roots.push_back(std::move(*parent));
  }
  for (const std::filesystem::path& root : roots) {
    // The kept listing: a walk of an unchanged tree reads no directory.
    const WalkedFiles files = FileTreeCache::shared().sorted_files(root, "rsx", skip_target_and_dot_dirs);
    for (const WalkedFile& walked : *files) {
      const std::filesystem::path& file = walked.path;
      const std::string file_name = file.filename().string();
      const std::string_view stem = file_stem(file_name);
      if (stem != tag || !is_valid_utf8(stem)) continue;
      auto file_uri = lsp::path_to_uri(file);
      if (!file_uri) return std::nullopt;
      return whole_line_of_file(std::move(*file_uri), file, 0);
    }
  }
  return std::nullopt;
}

}  // namespace kovix::features
