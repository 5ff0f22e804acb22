#include "component/project_settings.hpp"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "component/locale_catalog.hpp"
#include "component/project_config.hpp"
#include "support/file_stamp.hpp"
#include "support/file_tree_cache.hpp"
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

// The field declarations of one piece of a struct body, split at the commas outside brackets.
void add_field_decls(std::string_view body, const fs::path& file, std::size_t line,
                     std::vector<ThemeField>& fields) {
  // A comment's words are no fields, although "/// the size: in px" reads like one.
  body = body.substr(0, body.find("//"));
  std::int64_t nesting = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= body.size(); ++i) {
    const char c = i < body.size() ? body[i] : ',';
    if (c == '(' || c == '[' || c == '{' || c == '<') ++nesting;
    if (c == ')' || c == ']' || c == '}' || (c == '>' && (i == 0 || body[i - 1] != '-'))) --nesting;
    if (c != ',' || (nesting > 0 && i < body.size())) continue;
    if (std::optional<ThemeFieldDecl> decl = parse_theme_field_decl(trim(body.substr(start, i - start)))) {
      fields.push_back({std::move(decl->name), file, line, std::move(decl->type)});
    }
    start = i + 1;
  }
}

// Where the running brace depth, starting at `depth`, first drops to zero in `text`.
std::size_t closing_brace(std::string_view text, std::int64_t depth) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '{') ++depth;
    if (text[i] == '}' && --depth <= 0) return i;
  }
  return text.size();
}

// The fields of the first struct in `text` whose line contains `pattern`.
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
      if (const std::size_t at = line.find(pattern); at != std::string_view::npos) {
        inside = true;
        depth = brace_balance(line);
        // Fields may follow the opening brace on the struct's own line, up to its closing one.
        const std::size_t open = line.find('{', at + pattern.size());
        if (open != std::string_view::npos) {
          const std::string_view body = line.substr(open + 1);
          add_field_decls(body.substr(0, closing_brace(body, 1)), file, number, fields);
          if (depth <= 0) return;
        }
      }
    } else {
      const std::int64_t before = depth;
      depth += brace_balance(line);
      if (depth <= 0) {
        // The struct ends on this line: what stands before its closing brace is still read.
        if (before > 0) add_field_decls(line.substr(0, closing_brace(line, before)), file, number, fields);
        return;
      }
      add_field_decls(line, file, number, fields);
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
}

std::string theme_pattern(std::string_view theme) { return "struct " + std::string(theme); }

// A reading of one file kept with the stamp the file had before it was read: it is what a fresh
// read gives while the file keeps that stamp, if the stamp was settled when taken.
struct Stamped {
  std::optional<FileStamp> stamp;
  bool settled = false;
  bool holds_for(const std::optional<FileStamp>& now) const {
    return settled && stamp && now && *stamp == *now;
  }
};

Stamped stamped(const std::optional<FileStamp>& stamp) { return {stamp, stamp && stamp_is_settled(*stamp)}; }

// kovix.toml of each project directory.
class ConfigCache {
 public:
  KovixConfig get(const fs::path& project_dir) {
    const std::optional<FileStamp> stamp = file_stamp(project_dir / kKovixToml);
    {
      std::lock_guard lock(mutex_);
      auto it = entries_.find(project_dir.native());
      if (it != entries_.end() && it->second.first.holds_for(stamp)) return it->second.second;
    }
    KovixConfig config = read_kovix_config(project_dir);
    std::lock_guard lock(mutex_);
    entries_.insert_or_assign(project_dir.native(), std::pair{stamped(stamp), config});
    return config;
  }

 private:
  std::mutex mutex_;
  std::unordered_map<std::string, std::pair<Stamped, KovixConfig>> entries_;
};

// The workspace root of each project directory, kept with the stamps of the Cargo.toml files the
// search looked at: those of the directories from the project directory up to the root found (up
// to the top when there is none), a missing file counting as none.
class WorkspaceRootCache {
 public:
  fs::path get(const fs::path& project_dir) {
    std::vector<std::pair<fs::path, std::optional<FileStamp>>> probes;
    {
      std::lock_guard lock(mutex_);
      auto it = entries_.find(project_dir.native());
      if (it != entries_.end()) probes = it->second.probes;
    }
    if (!probes.empty()) {
      // Kept only when every stamp was settled: equal stamps mean equal files.
      const bool holds = std::all_of(probes.begin(), probes.end(), [](const auto& probe) {
        return file_stamp(probe.first) == probe.second;
      });
      if (holds) {
        std::lock_guard lock(mutex_);
        auto it = entries_.find(project_dir.native());
        if (it != entries_.end()) return it->second.root;
      }
    }
    // The stamps first, then the search: a change in between is seen by the next call.
    probes.clear();
    for (std::optional<fs::path> dir = project_dir; dir; dir = parent_dir(*dir)) {
      probes.emplace_back(*dir / kCargoToml, file_stamp(*dir / kCargoToml));
    }
    std::optional<fs::path> found = find_workspace_root(project_dir);
    fs::path root = found.value_or(project_dir);
    if (found) {
      const fs::path manifest = *found / kCargoToml;
      auto last =
          std::find_if(probes.begin(), probes.end(), [&](const auto& p) { return p.first == manifest; });
      if (last != probes.end()) probes.erase(last + 1, probes.end());
    }
    const bool settled = std::all_of(probes.begin(), probes.end(),
                                     [](const auto& p) { return !p.second || stamp_is_settled(*p.second); });
    std::lock_guard lock(mutex_);
    if (settled) {
      entries_.insert_or_assign(project_dir.native(), Entry{std::move(probes), root});
    } else {
      entries_.erase(project_dir.native());
    }
    return root;
  }

 private:
  struct Entry {
    std::vector<std::pair<fs::path, std::optional<FileStamp>>> probes;
    fs::path root;
  };
  std::mutex mutex_;
  std::unordered_map<std::string, Entry> entries_;
};

// The theme scan of each project directory and theme: the fields each Rust file declares, kept
// with the file's stamp, and the list they make together.
class ThemeCache {
 public:
  ThemeFields get(const fs::path& project_dir, std::string_view theme) {
    WalkedFiles files = FileTreeCache::shared().sorted_files(project_dir, "rs", skip_build_dirs);
    const std::string pattern = theme_pattern(theme);
    const std::string key = project_dir.native() + '\0' + pattern;
    std::unordered_map<std::string, std::shared_ptr<const FileFields>> readings;
    {
      std::lock_guard lock(mutex_);
      Scan& scan = scans_[key];
      if (scan.fields && scan.files == files && scan.settled) return scan.fields;
      for (const WalkedFile& file : *files) {
        auto it = scan.readings.find(file.path.native());
        if (it != scan.readings.end() && it->second->stamped.holds_for(file.stamp)) readings.insert(*it);
      }
    }
    // The files that changed are read without the lock.
    auto fields = std::make_shared<std::vector<ThemeField>>();
    bool settled = true;
    for (const WalkedFile& file : *files) {
      std::shared_ptr<const FileFields>& reading = readings[file.path.native()];
      if (!reading) {
        auto fresh = std::make_shared<FileFields>();
        fresh->stamped = stamped(file.stamp);
        Result<std::string, std::string> text = read_text_file(file.path);
        if (text) scan_theme_struct(*text, pattern, file.path, fresh->fields);
        reading = std::move(fresh);
      }
      settled = settled && reading->stamped.settled;
      fields->insert(fields->end(), reading->fields.begin(), reading->fields.end());
    }
    std::lock_guard lock(mutex_);
    scans_[key] = Scan{files, std::move(readings), fields, settled};
    return fields;
  }

 private:
  struct FileFields {
    Stamped stamped;
    std::vector<ThemeField> fields;
  };
  struct Scan {
    WalkedFiles files;
    std::unordered_map<std::string, std::shared_ptr<const FileFields>> readings;  // by path
    ThemeFields fields;
    bool settled = false;  // every reading was taken while its stamp was settled
  };
  std::mutex mutex_;
  std::unordered_map<std::string, Scan> scans_;
};

// A name declared with a colour type in one matching struct and another type in another one
// counts as a colour field.
void add_theme_field(ProjectSettings& settings, const std::string& name, const std::string& type) {
  if (is_color_type(type)) {
    settings.theme_fields.insert(name);
    settings.theme_other_fields.erase(name);
  } else if (!settings.theme_fields.contains(name)) {
    settings.theme_other_fields.emplace(name, type);
  }
}

ConfigCache& config_cache() {
  static ConfigCache cache;
  return cache;
}

WorkspaceRootCache& workspace_root_cache() {
  static WorkspaceRootCache cache;
  return cache;
}

}  // namespace

std::shared_ptr<const std::set<std::string>> no_translation_keys() {
  static const auto empty = std::make_shared<const std::set<std::string>>();
  return empty;
}

KovixConfig cached_kovix_config(const fs::path& project_dir) { return config_cache().get(project_dir); }

std::optional<ProjectSettings> load_project_settings(const fs::path& component_path) {
  std::optional<fs::path> project_dir = find_kovix_root(component_path);
  if (!project_dir) return std::nullopt;
  // kovix.toml is read once here for both the theme and the locale settings.
  const KovixConfig config = config_cache().get(*project_dir);
  ProjectSettings settings;
  settings.theme = config.theme;
  if (settings.theme) {
    for (const ThemeField& field : *cached_theme_fields(*project_dir, *settings.theme)) {
      add_theme_field(settings, field.name, field.type);
    }
  }
  settings.translation_keys = cached_locale_catalog(*project_dir, i18n_settings(config)).keys;
  settings.workspace_root = workspace_root_cache().get(*project_dir);
  settings.project_dir = std::move(*project_dir);
  return settings;
}

std::vector<ThemeField> find_theme_fields(const fs::path& project_dir, std::string_view theme) {
  std::vector<ThemeField> fields;
  const std::string pattern = theme_pattern(theme);
  for (const fs::path& file : sorted_files(project_dir, "rs", skip_build_dirs)) {
    Result<std::string, std::string> text = read_text_file(file);
    if (text) scan_theme_struct(*text, pattern, file, fields);
  }
  return fields;
}

ThemeFields cached_theme_fields(const fs::path& project_dir, std::string_view theme) {
  static ThemeCache cache;
  return cache.get(project_dir, theme);
}

bool ThemeField::is_color() const { return is_color_type(type); }

bool is_color_type(std::string_view type) { return type.size() >= 5 && type.starts_with("Color"); }

std::optional<ThemeFieldDecl> parse_theme_field_decl(std::string_view declaration) {
  std::string_view rest = declaration;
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
  if (type.empty()) return std::nullopt;
  return ThemeFieldDecl{std::string(trim(rest.substr(0, colon))), std::string(type)};
}

std::optional<std::string> parse_theme_field_line(std::string_view line) {
  std::optional<ThemeFieldDecl> decl = parse_theme_field_decl(line);
  if (!decl || !is_color_type(decl->type)) return std::nullopt;
  return std::move(decl->name);
}

bool skip_build_dirs(std::string_view name) { return name != "target" && name != ".kovix"; }

}  // namespace kovix::component
