#pragma once
// The project on disk: the `kovix.toml` settings, the project and workspace roots and the assets
// directory. Every call looks at the disk afresh; nothing fails: what cannot be read means not
// found, or the default.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kovix::component {

inline constexpr std::string_view kKovixToml = "kovix.toml";
inline constexpr std::string_view kCargoToml = "Cargo.toml";

// The string settings of table `kovix` in `kovix.toml`. A value that is not a string, a `kovix` or
// `i18n` that is not a table, and a file that cannot be read or parsed all leave a setting absent.
struct KovixConfig {
  std::optional<std::string> assets;          // kovix.assets
  std::optional<std::string> theme;           // kovix.theme
  std::optional<std::string> locales;         // kovix.locales
  std::optional<std::string> default_locale;  // kovix.default_locale
  std::optional<std::string> i18n_root;       // kovix.i18n.root
  std::optional<std::string> i18n_scan;       // kovix.i18n.scan
  std::optional<std::string> i18n_default;    // kovix.i18n.default
};

KovixConfig read_kovix_config(const std::filesystem::path& project_dir);

// The nearest directory at or above `path` (its parent when it names a regular file) holding an
// entry named `kovix.toml`. The directory comes back as reached, not made absolute.
std::optional<std::filesystem::path> find_kovix_root(const std::filesystem::path& path);

// The nearest directory at or above `path` whose `Cargo.toml` reads as UTF-8, parses as TOML and has
// a top-level key `workspace` (whatever its value).
std::optional<std::filesystem::path> find_workspace_root(const std::filesystem::path& path);

// `kovix.assets` joined to the project directory (an absolute value replaces it), else
// project_dir/assets. Whether the directory exists is not checked.
std::filesystem::path assets_dir(const std::filesystem::path& project_dir);

}  // namespace kovix::component
