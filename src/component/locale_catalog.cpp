#include "component/locale_catalog.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <system_error>

#include "component/toml_file.hpp"
#include "support/file_walk.hpp"
#include "support/number.hpp"
#include "support/paths.hpp"
#include "support/unicode.hpp"

namespace kovix::component {

namespace fs = std::filesystem;

namespace {

constexpr std::array<std::string_view, 6> kPluralCategories = {"zero", "one", "two", "few", "many", "other"};

bool is_plural_category(std::string_view key) {
  return std::find(kPluralCategories.begin(), kPluralCategories.end(), key) != kPluralCategories.end();
}

std::string type_name(const toml::node& node) {
  switch (node.type()) {
    case toml::node_type::string:
      return "string";
    case toml::node_type::integer:
      return "integer";
    case toml::node_type::floating_point:
      return "float";
    case toml::node_type::boolean:
      return "boolean";
    case toml::node_type::date:
    case toml::node_type::time:
    case toml::node_type::date_time:
      return "datetime";
    case toml::node_type::array:
      return "array";
    case toml::node_type::table:
      return "table";
    case toml::node_type::none:
      break;
  }
  return "none";
}

// A float as TOML writes it: a whole number keeps ".0"; "inf", "-inf" and "nan" as TOML spells them.
std::string toml_float_text(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  std::string text = format_f64_display(value);
  if (text.find('.') == std::string::npos) text += ".0";
  return text;
}

bool is_plural_table(const toml::table& table) {
  if (!table.contains("other")) return false;
  for (const auto& [key, node] : table) {
    if (!is_plural_category(key.str())) return false;
  }
  return true;
}

LocaleMessage to_locale_message(StringMessage message) {
  return std::visit([](auto&& m) -> LocaleMessage { return std::move(m); }, std::move(message));
}

void add_entry_dirs(const fs::path& dir, const std::string& locale, std::vector<LocaleSource>& sources) {
  std::vector<fs::path> files;
  walk_files(dir, "toml", accept_all_dirs, files);
  for (fs::path& file : files) sources.push_back({locale, std::move(file)});
}

}  // namespace

I18nSettings i18n_settings(const KovixConfig& config) {
  I18nSettings settings;
  if (config.i18n_root) {
    settings.root = *config.i18n_root;
  } else if (config.locales) {
    settings.root = *config.locales;
  }
  if (config.i18n_scan) settings.scan = *config.i18n_scan;
  settings.default_locale = config.i18n_default ? config.i18n_default : config.default_locale;
  return settings;
}

I18nSettings read_i18n_settings(const fs::path& project_dir) {
  return i18n_settings(read_kovix_config(project_dir));
}

std::vector<LocaleSource> find_locale_sources(const fs::path& project_dir, const I18nSettings& settings) {
  std::vector<LocaleSource> sources;
  if (!settings.root.empty()) {
    std::error_code ec;
    fs::directory_iterator it(project_dir / settings.root, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
      const fs::path& entry = it->path();
      const std::string name = entry.filename().native();
      if (!is_valid_utf8(name)) continue;
      std::error_code status_ec;
      if (fs::is_directory(it->status(status_ec))) {
        add_entry_dirs(entry, name, sources);
      } else if (file_extension(name) == std::optional<std::string_view>("toml")) {
        sources.push_back({std::string(file_stem(name)), entry});
      }
    }
  }
  if (!settings.scan.empty()) {
    std::vector<fs::path> files;
    walk_files(project_dir / "src", "toml", accept_all_dirs, files);
    for (fs::path& file : files) {
      const std::string name = file.filename().native();
      std::string_view stem = file_stem(name);
      if (file.parent_path().filename().native() != settings.scan || !is_valid_utf8(stem)) continue;
      sources.push_back({std::string(stem), std::move(file)});
    }
  }
  std::sort(sources.begin(), sources.end(), [](const LocaleSource& a, const LocaleSource& b) {
    if (a.locale != b.locale) return a.locale < b.locale;
    return a.path < b.path;
  });
  sources.erase(std::unique(sources.begin(), sources.end()), sources.end());
  return sources;
}

StringMessage parse_message_template(std::string_view text) {
  std::vector<MessageSegment> segments;
  std::string literal;
  bool has_placeholder = false;
  std::size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c == '{') {
      if (i + 1 < text.size() && text[i + 1] == '{') {
        literal += '{';
        i += 2;
        continue;
      }
      if (!literal.empty()) {
        segments.push_back({MessageSegment::Kind::Literal, std::move(literal)});
        literal.clear();
      }
      std::size_t close = text.find('}', i + 1);
      std::size_t end = close == std::string_view::npos ? text.size() : close;
      segments.push_back(
          {MessageSegment::Kind::Placeholder, std::string(trim(text.substr(i + 1, end - i - 1)))});
      has_placeholder = true;
      i = close == std::string_view::npos ? text.size() : close + 1;
    } else if (c == '}') {
      literal += '}';
      i += (i + 1 < text.size() && text[i + 1] == '}') ? 2 : 1;
    } else {
      literal += c;
      ++i;
    }
  }
  if (!has_placeholder) return TextMessage{std::move(literal)};
  if (!literal.empty()) segments.push_back({MessageSegment::Kind::Literal, std::move(literal)});
  return TemplateMessage{std::move(segments)};
}

Result<std::monostate, std::string> flatten_locale_table(const toml::table& table, std::string_view prefix,
                                                         std::map<std::string, LocaleMessage>& entries,
                                                         const fs::path& path) {
  for (const auto& [key, node] : table) {
    std::string dotted =
        prefix.empty() ? std::string(key.str()) : std::string(prefix) + "." + std::string(key.str());
    switch (node.type()) {
      case toml::node_type::string:
        entries.insert_or_assign(dotted, to_locale_message(parse_message_template(node.as_string()->get())));
        break;
      case toml::node_type::integer:
        entries.insert_or_assign(dotted, TextMessage{std::to_string(node.as_integer()->get())});
        break;
      case toml::node_type::floating_point:
        entries.insert_or_assign(dotted, TextMessage{toml_float_text(node.as_floating_point()->get())});
        break;
      case toml::node_type::boolean:
        entries.insert_or_assign(dotted, TextMessage{node.as_boolean()->get() ? "true" : "false"});
        break;
      case toml::node_type::table: {
        const toml::table& inner = *node.as_table();
        if (!is_plural_table(inner)) {
          Result<std::monostate, std::string> nested = flatten_locale_table(inner, dotted, entries, path);
          if (!nested) return nested;
          break;
        }
        PluralMessage plural;
        for (const auto& [category, form] : inner) {
          const toml::value<std::string>* text = form.as_string();
          if (!text) {
            return Err(display_path(path) + ": plural `" + dotted + "." + std::string(category.str()) +
                       "` must be a string, found `" + type_name(form) + "`");
          }
          plural.forms.emplace(std::string(category.str()), parse_message_template(text->get()));
        }
        entries.insert_or_assign(dotted, std::move(plural));
        break;
      }
      default:
        return Err(display_path(path) + ": key `" + dotted + "` has unsupported type `" + type_name(node) +
                   "` (translations must be strings)");
    }
  }
  return std::monostate{};
}

Result<std::optional<LocaleCatalog>, std::string> load_locale_catalog(const fs::path& project_dir) {
  return load_locale_catalog(project_dir, read_i18n_settings(project_dir));
}

Result<std::optional<LocaleCatalog>, std::string> load_locale_catalog(const fs::path& project_dir,
                                                                      const I18nSettings& settings) {
  std::vector<LocaleSource> sources = find_locale_sources(project_dir, settings);
  if (sources.empty()) return std::optional<LocaleCatalog>();

  LocaleCatalog catalog;
  for (const LocaleSource& source : sources) {
    if (std::find(catalog.locales.begin(), catalog.locales.end(), source.locale) == catalog.locales.end()) {
      catalog.locales.push_back(source.locale);
    }
    Result<toml::table, TomlFileError> document = read_toml_file(source.path);
    if (!document) {
      const TomlFileError& error = document.error();
      const char* stage = error.stage == TomlFileError::Stage::Read ? "reading " : "parsing ";
      return Err(stage + display_path(source.path) + ": " + error.reason);
    }
    std::map<std::string, LocaleMessage> entries;
    Result<std::monostate, std::string> flattened = flatten_locale_table(*document, "", entries, source.path);
    if (!flattened) return Err(std::move(flattened).error());
    for (auto& [key, message] : entries) {
      auto [it, inserted] = catalog.messages[key].try_emplace(source.locale, std::move(message));
      if (!inserted) {
        return Err(display_path(source.path) + ": duplicate key `" + key + "` for locale `" + source.locale +
                   "` (already defined in another file)");
      }
    }
  }
  std::sort(catalog.locales.begin(), catalog.locales.end());
  auto has_locale = [&](std::string_view name) {
    return std::find(catalog.locales.begin(), catalog.locales.end(), name) != catalog.locales.end();
  };
  if (settings.default_locale && has_locale(*settings.default_locale)) {
    catalog.default_locale = *settings.default_locale;
  } else if (has_locale("en")) {
    catalog.default_locale = "en";
  } else {
    catalog.default_locale = catalog.locales.front();
  }
  return std::optional<LocaleCatalog>(std::move(catalog));
}

}  // namespace kovix::component
