#include "component/locale_catalog.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <mutex>
#include <set>
#include <system_error>
#include <unordered_map>

#include "component/toml_file.hpp"
#include "support/file_tree_cache.hpp"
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

// By locale, then by path.
bool source_order(const LocaleSource& a, const LocaleSource& b) {
  if (a.locale != b.locale) return a.locale < b.locale;
  return a.path < b.path;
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
  std::sort(sources.begin(), sources.end(), source_order);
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

namespace {

using FileEntries = Result<std::map<std::string, LocaleMessage>, std::string>;

// One locale file read, parsed and flattened; the error names the file.
FileEntries read_locale_file(const fs::path& path) {
  Result<toml::table, TomlFileError> document = read_toml_file(path);
  if (!document) {
    const TomlFileError& error = document.error();
    const char* stage = error.stage == TomlFileError::Stage::Read ? "reading " : "parsing ";
    return Err(stage + display_path(path) + ": " + error.reason);
  }
  std::map<std::string, LocaleMessage> entries;
  Result<std::monostate, std::string> flattened = flatten_locale_table(*document, "", entries, path);
  if (!flattened) return Err(std::move(flattened).error());
  return entries;
}

// The catalogue of the sources, in their order; `entries_of(i)` gives what source i holds. The
// first error ends the load.
template <typename EntriesOf>
Result<std::optional<LocaleCatalog>, std::string> assemble_catalog(const std::vector<LocaleSource>& sources,
                                                                   const I18nSettings& settings,
                                                                   EntriesOf&& entries_of) {
  if (sources.empty()) return std::optional<LocaleCatalog>();
  LocaleCatalog catalog;
  for (std::size_t i = 0; i < sources.size(); ++i) {
    const LocaleSource& source = sources[i];
    if (std::find(catalog.locales.begin(), catalog.locales.end(), source.locale) == catalog.locales.end()) {
      catalog.locales.push_back(source.locale);
    }
    const FileEntries& entries = entries_of(i);
    if (!entries) return Err(entries.error());
    for (const auto& [key, message] : *entries) {
      auto [it, inserted] = catalog.messages[key].try_emplace(source.locale, message);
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

}  // namespace

Result<std::optional<LocaleCatalog>, std::string> load_locale_catalog(const fs::path& project_dir) {
  return load_locale_catalog(project_dir, read_i18n_settings(project_dir));
}

Result<std::optional<LocaleCatalog>, std::string> load_locale_catalog(const fs::path& project_dir,
                                                                      const I18nSettings& settings) {
  const std::vector<LocaleSource> sources = find_locale_sources(project_dir, settings);
  FileEntries current = std::map<std::string, LocaleMessage>();
  return assemble_catalog(sources, settings, [&](std::size_t i) -> const FileEntries& {
    current = read_locale_file(sources[i].path);
    return current;
  });
}

namespace {

std::shared_ptr<const std::set<std::string>> no_keys() {
  static const auto empty = std::make_shared<const std::set<std::string>>();
  return empty;
}

// The sources as find_locale_sources finds them, each with its stamp as of now.
struct StampedSources {
  std::vector<LocaleSource> sources;
  std::vector<std::optional<FileStamp>> stamps;
  friend bool operator==(const StampedSources&, const StampedSources&) = default;
};

StampedSources current_sources(const fs::path& project_dir, const I18nSettings& settings) {
  FileTreeCache& tree = FileTreeCache::shared();
  std::vector<std::pair<LocaleSource, std::optional<FileStamp>>> found;
  if (!settings.root.empty()) {
    const fs::path root = project_dir / settings.root;
    for (const ListedEntry& entry : tree.entries(root, "toml")) {
      if (!is_valid_utf8(entry.name)) continue;
      if (entry.is_directory) {
        for (const WalkedFile& file : *tree.sorted_files(root / entry.name, "toml", accept_all_dirs)) {
          found.push_back({{entry.name, file.path}, file.stamp});
        }
      } else {
        found.push_back({{std::string(file_stem(entry.name)), root / entry.name}, entry.stamp});
      }
    }
  }
  if (!settings.scan.empty()) {
    for (const WalkedFile& file : *tree.sorted_files(project_dir / "src", "toml", accept_all_dirs)) {
      const std::string name = file.path.filename().native();
      std::string_view stem = file_stem(name);
      if (file.path.parent_path().filename().native() != settings.scan || !is_valid_utf8(stem)) continue;
      found.push_back({{std::string(stem), file.path}, file.stamp});
    }
  }
  std::sort(found.begin(), found.end(),
            [](const auto& a, const auto& b) { return source_order(a.first, b.first); });
  found.erase(std::unique(found.begin(), found.end(),
                          [](const auto& a, const auto& b) { return a.first == b.first; }),
              found.end());
  StampedSources out;
  for (auto& [source, stamp] : found) {
    out.sources.push_back(std::move(source));
    out.stamps.push_back(stamp);
  }
  return out;
}

// One locale file as read, with the stamp it had before the read.
struct LocaleFileReading {
  std::optional<FileStamp> stamp;
  bool settled = false;
  FileEntries entries = std::map<std::string, LocaleMessage>();
};
using Reading = std::shared_ptr<const LocaleFileReading>;

bool still_holds(const Reading& reading, const std::optional<FileStamp>& stamp) {
  return reading && reading->settled && stamp && reading->stamp == stamp;
}

struct CatalogEntry {
  StampedSources sources;
  std::map<fs::path, Reading> readings;  // by source path
  SharedCatalog loaded;
  bool settled = false;  // every reading was taken while its stamp was settled
};

class CatalogCache {
 public:
  SharedCatalog get(const fs::path& project_dir, const I18nSettings& settings) {
    StampedSources sources = current_sources(project_dir, settings);
    const std::string key = project_dir.native() + '\0' + settings.root + '\0' + settings.scan + '\0' +
                            (settings.default_locale ? "=" + *settings.default_locale : std::string());
    std::map<fs::path, Reading> readings;
    {
      std::lock_guard lock(mutex_);
      CatalogEntry& entry = entries_[key];
      if (entry.settled && entry.sources == sources) return entry.loaded;
      for (std::size_t i = 0; i < sources.sources.size(); ++i) {
        auto it = entry.readings.find(sources.sources[i].path);
        if (it != entry.readings.end() && still_holds(it->second, sources.stamps[i])) readings.insert(*it);
      }
    }
    // The files that changed are read, and the catalogue put together, without the lock.
    bool settled = true;
    for (std::size_t i = 0; i < sources.sources.size(); ++i) {
      const fs::path& path = sources.sources[i].path;
      if (!readings.contains(path)) {
        const std::optional<FileStamp>& stamp = sources.stamps[i];
        readings[path] = std::make_shared<const LocaleFileReading>(
            LocaleFileReading{stamp, stamp && stamp_is_settled(*stamp), read_locale_file(path)});
      }
      settled = settled && readings[path]->settled;
    }
    Result<std::optional<LocaleCatalog>, std::string> assembled = assemble_catalog(
        sources.sources, settings,
        [&](std::size_t i) -> const FileEntries& { return readings.at(sources.sources[i].path)->entries; });
    SharedCatalog loaded;
    if (!assembled) {
      loaded.catalog = Err(std::move(assembled).error());
    } else if (assembled->has_value()) {
      auto keys = std::make_shared<std::set<std::string>>();
      for (const auto& [dotted, messages] : (*assembled)->messages) keys->insert(keys->end(), dotted);
      loaded.keys = std::move(keys);
      loaded.catalog = std::make_shared<const LocaleCatalog>(std::move(**assembled));
    }
    std::lock_guard lock(mutex_);
    CatalogEntry& entry = entries_[key];
    entry = CatalogEntry{std::move(sources), std::move(readings), loaded, settled};
    return loaded;
  }

 private:
  std::mutex mutex_;
  std::unordered_map<std::string, CatalogEntry> entries_;
};

}  // namespace

SharedCatalog::SharedCatalog() : catalog(std::shared_ptr<const LocaleCatalog>()), keys(no_keys()) {}

SharedCatalog cached_locale_catalog(const fs::path& project_dir, const I18nSettings& settings) {
  static CatalogCache cache;
  return cache.get(project_dir, settings);
}

}  // namespace kovix::component
