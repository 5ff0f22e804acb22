#pragma once
// What is read around a component: the project and workspace roots, the theme struct with its
// fields and the translation keys.

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "component/project_config.hpp"

namespace kovix::component {

std::shared_ptr<const std::set<std::string>> no_translation_keys();

struct ProjectSettings {
  std::filesystem::path project_dir;     // the directory holding kovix.toml
  std::filesystem::path workspace_root;  // the Cargo workspace root, else project_dir
  std::optional<std::string> theme;      // the theme struct's name (kovix.theme)
  std::set<std::string> theme_fields;    // the theme struct's colour fields; empty without a theme
  // Its other fields, each with its type as written ("f32"); empty without a theme.
  std::map<std::string, std::string> theme_other_fields;
  // Empty when the locale catalogue does not load; shared with the catalogue's cache, never null.
  std::shared_ptr<const std::set<std::string>> translation_keys = no_translation_keys();
};

// None only when no directory at or above the path holds kovix.toml. What was read for earlier
// calls is kept with the stamps of the files it was read from and read again only when they
// changed, new and removed files included, so the answer is always what a fresh read of every
// file gives; an edit is seen at the next call. Safe from any thread.
std::optional<ProjectSettings> load_project_settings(const std::filesystem::path& component_path);

// The `[kovix]` table of the directory's kovix.toml as read_kovix_config gives it, kept between
// calls with the file's stamp. Safe from any thread.
KovixConfig cached_kovix_config(const std::filesystem::path& project_dir);

// One field of the theme struct: its type and where it is declared.
struct ThemeField {
  std::string name;
  std::filesystem::path file;
  std::size_t line = 0;  // 1-based
  std::string type;      // as written, trimmed: "Color", "f32"
  bool is_color() const;
};

// The fields of the theme struct named `theme`, from the first struct whose line holds
// "struct <theme>" in each of the project's Rust files (build directories skipped), in file path
// order and then line order. Braces are counted per line, without regard to strings or comments;
// fields are split at the commas outside brackets, so one line may declare several, the struct's
// own line and its closing line included.
std::vector<ThemeField> find_theme_fields(const std::filesystem::path& project_dir, std::string_view theme);
// The same list, kept between calls: the walk is the cached one, and each file is scanned again only
// when its stamp changed. Safe from any thread.
using ThemeFields = std::shared_ptr<const std::vector<ThemeField>>;
ThemeFields cached_theme_fields(const std::filesystem::path& project_dir, std::string_view theme);

// The field name of a struct body line (already trimmed) whose type begins with "Color":
// "pub primary: Color," gives "primary". A leading "pub" or "pub(...)" visibility is skipped.
std::optional<std::string> parse_theme_field_line(std::string_view line);

// The name and the type of one field declaration ("pub(crate) size: f32" gives "size" and "f32"),
// with the visibility skipped as above; none without a ':' or with nothing after it.
struct ThemeFieldDecl {
  std::string name;
  std::string type;
  bool operator==(const ThemeFieldDecl&) const = default;
};
std::optional<ThemeFieldDecl> parse_theme_field_decl(std::string_view declaration);
// Whether a field of this type (trimmed) counts as a colour: it begins with "Color".
bool is_color_type(std::string_view type);

// The directory filter of the project's Rust-source walks: false for "target" and ".kovix".
bool skip_build_dirs(std::string_view name);

}  // namespace kovix::component
