#include "component/project_settings.hpp"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "component/locale_catalog.hpp"
#include "component/project_config.hpp"
#include "support/file_walk.hpp"
#include "support/paths.hpp"
#include "support/unicode.hpp"

namespace kovix::component {

namespace fs = std::filesystem;

namespace {

bool is_identifier_byte(char c) {
  auto b = static_cast<unsigned char>(c);
  return b >= 0x80 || b == '_' || (b >= '0' && b <= '9') || (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z');
}

std::int64_t brace_balance(std::string_view line) {
  return static_cast<std::int64_t>(std::count(line.begin(), line.end(), '{')) -
         static_cast<std::int64_t>(std::count(line.begin(), line.end(), '}'));
}

// The colour fields of the first struct in `text` whose line contains `pattern`.
void scan_theme_struct(std::string_view text, std::string_view pattern, const fs::path& file,
                       std::vector<ThemeField>& fields) {
  bool inside = false;
  std::int64_t depth = 0;
  std::size_t start = 0;
  std::size_t number = 0;
  while (start <= text.size()) {
    ++number;
    std::size_t end = text.find('\n', start);
    std::string_view line =
        text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = trim(line);
    if (!inside) {
      if (line.find(pattern) != std::string_view::npos) {
        inside = true;
        depth = brace_balance(line);
      }
    } else {
      depth += brace_balance(line);
      if (depth <= 0) return;
      if (std::optional<std::string> field = parse_theme_field_line(line)) {
        fields.push_back({std::move(*field), file, number});
      }
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
}

std::set<std::string> translation_keys(const fs::path& project_dir, const I18nSettings& i18n) {
  std::set<std::string> keys;
  auto catalog = load_locale_catalog(project_dir, i18n);
  if (catalog && catalog->has_value()) {
    for (const auto& entry : (*catalog)->messages) keys.insert(entry.first);
  }
  return keys;
}

}  // namespace

std::optional<ProjectSettings> load_project_settings(const fs::path& component_path, bool with_translation_keys) {
  std::optional<fs::path> project_dir = find_kovix_root(component_path);
  if (!project_dir) return std::nullopt;
  // kovix.toml is read once here for both the theme and the locale settings.
  const KovixConfig config = read_kovix_config(*project_dir);
  ProjectSettings settings;
  settings.theme = config.theme;
  if (settings.theme) {
    for (ThemeField& field : find_theme_fields(*project_dir, *settings.theme)) {
      settings.theme_fields.insert(std::move(field.name));
    }
  }
  if (with_translation_keys) settings.translation_keys = translation_keys(*project_dir, i18n_settings(config));
  settings.workspace_root = find_workspace_root(*project_dir).value_or(*project_dir);
  settings.project_dir = std::move(*project_dir);
  return settings;
}

std::vector<ThemeField> find_theme_fields(const fs::path& project_dir, std::string_view theme) {
  std::vector<ThemeField> fields;
  const std::string pattern = "struct " + std::string(theme);
  for (const fs::path& file : sorted_files(project_dir, "rs", skip_build_dirs)) {
    Result<std::string, std::string> text = read_text_file(file);
    if (text) scan_theme_struct(*text, pattern, file, fields);
  }
  return fields;
}

std::optional<std::string> parse_theme_field_line(std::string_view line) {
  std::string_view rest = line;
  // Only the keyword: a field such as `publisher` keeps its name.
  if (rest.starts_with("pub") && (rest.size() == 3 || !is_identifier_byte(rest[3]))) rest.remove_prefix(3);
  rest = trim(rest);
  if (rest.starts_with('(')) {
    std::size_t close = rest.find(')');
    if (close != std::string_view::npos) rest = trim(rest.substr(close + 1));
  }
  std::size_t colon = rest.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  std::string_view type = trim(rest.substr(colon + 1));
  if (type.size() < 5 || !type.starts_with("Color")) return std::nullopt;
  return std::string(trim(rest.substr(0, colon)));
}

bool skip_build_dirs(std::string_view name) { return name != "target" && name != ".kovix"; }

}  // namespace kovix::component
