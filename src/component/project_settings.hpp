#pragma once
// What is read around a component: the project and workspace roots, the theme struct with its colour
// fields and the translation keys. Read afresh on every call; nothing is cached.

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace kovix::component {

struct ProjectSettings {
  std::filesystem::path project_dir;       // the directory holding kovix.toml
  std::filesystem::path workspace_root;    // the Cargo workspace root, else project_dir
  std::optional<std::string> theme;        // the theme struct's name (kovix.theme)
  std::set<std::string> theme_fields;      // the theme struct's colour fields; empty without a theme
  std::set<std::string> translation_keys;  // empty when the locale catalogue does not load
};

// None only when no directory at or above the path holds kovix.toml. Without
// `with_translation_keys` the locale catalogue, which only the checks need, is not read and the
// key set stays empty.
std::optional<ProjectSettings> load_project_settings(const std::filesystem::path& component_path,
                                                     bool with_translation_keys = true);

// One colour field of the theme struct: where it is declared.
struct ThemeField {
  std::string name;
  std::filesystem::path file;
  std::size_t line = 0;  // 1-based
};

// The colour fields of the theme struct named `theme`, from the first struct whose line holds
// "struct <theme>" in each of the project's Rust files (build directories skipped), in file path
// order and then line order. Braces are counted per line, without regard to strings or comments.
std::vector<ThemeField> find_theme_fields(const std::filesystem::path& project_dir, std::string_view theme);

// The field name of a struct body line (already trimmed) whose type begins with "Color":
// "pub primary: Color," gives "primary". A leading "pub" or "pub(...)" visibility is skipped.
std::optional<std::string> parse_theme_field_line(std::string_view line);

// The directory filter of the project's Rust-source walks: false for "target" and ".kovix".
bool skip_build_dirs(std::string_view name);

}  // namespace kovix::component
