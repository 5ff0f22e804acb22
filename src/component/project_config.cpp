#include "component/project_config.hpp"

#include "component/project_settings.hpp"
#include "component/toml_file.hpp"
#include "support/paths.hpp"

namespace kovix::component {

namespace fs = std::filesystem;

namespace {

std::optional<std::string> string_value(const toml::table& table, std::string_view key) {
  if (const auto* value = table.get_as<std::string>(key)) return value->get();
  return std::nullopt;
}

}  // namespace

KovixConfig read_kovix_config(const fs::path& project_dir) {
  KovixConfig config;
  Result<toml::table, TomlFileError> document = read_toml_file(project_dir / kKovixToml);
  if (!document) return config;
  const toml::table* kovix = document->get_as<toml::table>("kovix");
  if (!kovix) return config;
  config.assets = string_value(*kovix, "assets");
  config.theme = string_value(*kovix, "theme");
  config.locales = string_value(*kovix, "locales");
  config.default_locale = string_value(*kovix, "default_locale");
  if (const toml::table* i18n = kovix->get_as<toml::table>("i18n")) {
    config.i18n_root = string_value(*i18n, "root");
    config.i18n_scan = string_value(*i18n, "scan");
    config.i18n_default = string_value(*i18n, "default");
  }
  return config;
}

std::optional<fs::path> find_kovix_root(const fs::path& path) {
  return find_dir_holding(path, true, kKovixToml, entry_exists);
}

std::optional<fs::path> find_workspace_root(const fs::path& path) {
  return find_dir_holding(path, true, kCargoToml, [](const char* manifest_path) {
    if (!entry_exists(manifest_path)) return false;
    Result<toml::table, TomlFileError> manifest = read_toml_file(manifest_path);
    return manifest && manifest->contains("workspace");
  });
}

fs::path assets_dir(const fs::path& project_dir) {
  if (std::optional<std::string> assets = cached_kovix_config(project_dir).assets)
    return project_dir / *assets;
  return project_dir / "assets";
}

}  // namespace kovix::component
