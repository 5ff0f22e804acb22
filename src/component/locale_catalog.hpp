#pragma once
// The locale catalogue: the project's translation files (TOML, one locale per file or per
// directory) read into one map from dotted key to the message of each locale that defines it.

#include <toml++/toml.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "component/project_config.hpp"
#include "support/result.hpp"

namespace kovix::component {

// Where translations live, from `kovix.toml`.
struct I18nSettings {
  std::string root = "locales";  // locale directory, relative to the project directory
  std::string scan = "i18n";     // name of the directories below src that hold locale files
  std::optional<std::string> default_locale;
};

struct LocaleSource {
  std::string locale;
  std::filesystem::path path;
  friend bool operator==(const LocaleSource&, const LocaleSource&) = default;
};

struct MessageSegment {
  enum class Kind { Literal, Placeholder };
  Kind kind;
  std::string text;  // the literal text, or the placeholder's name
  friend bool operator==(const MessageSegment&, const MessageSegment&) = default;
};

struct TextMessage {
  std::string text;
  friend bool operator==(const TextMessage&, const TextMessage&) = default;
};

// Holds at least one placeholder.
struct TemplateMessage {
  std::vector<MessageSegment> segments;
  friend bool operator==(const TemplateMessage&, const TemplateMessage&) = default;
};

// A message made from one string: a plural form is never itself plural.
using StringMessage = std::variant<TextMessage, TemplateMessage>;

// Plural category ("zero", "one", "two", "few", "many", "other") to its message.
struct PluralMessage {
  std::map<std::string, StringMessage> forms;
  friend bool operator==(const PluralMessage&, const PluralMessage&) = default;
};

using LocaleMessage = std::variant<TextMessage, TemplateMessage, PluralMessage>;

struct LocaleCatalog {
  std::vector<std::string> locales;  // sorted by bytes, no repetitions
  std::string default_locale;        // one of `locales`
  // dotted key -> locale -> message; a plural table is one key.
  std::map<std::string, std::map<std::string, LocaleMessage>> messages;
  friend bool operator==(const LocaleCatalog&, const LocaleCatalog&) = default;
};

// kovix.i18n.root (else kovix.locales), kovix.i18n.scan and kovix.i18n.default (else
// kovix.default_locale) over the defaults.
I18nSettings i18n_settings(const KovixConfig& config);
// The same, read from the project's kovix.toml.
I18nSettings read_i18n_settings(const std::filesystem::path& project_dir);

// The files to read, sorted by locale and then by path.
std::vector<LocaleSource> find_locale_sources(const std::filesystem::path& project_dir,
                                              const I18nSettings& settings);

// The catalogue; nothing when no locale file was found; or the first error, naming the file at fault.
Result<std::optional<LocaleCatalog>, std::string> load_locale_catalog(
    const std::filesystem::path& project_dir);
// The same with the settings already read, for a caller that has read kovix.toml itself.
Result<std::optional<LocaleCatalog>, std::string> load_locale_catalog(
    const std::filesystem::path& project_dir, const I18nSettings& settings);

// What load_locale_catalog gives, shared: the catalogue (null when no locale file was found) or the
// first error, and the catalogue's keys (empty without a catalogue; never null).
struct SharedCatalog {
  SharedCatalog();
  Result<std::shared_ptr<const LocaleCatalog>, std::string> catalog;
  std::shared_ptr<const std::set<std::string>> keys;
};

// load_locale_catalog as it would load now, kept between calls: the locale files are found through
// the cached walks, each file is read again only when its stamp changed (or was not yet settled when
// it was read), and the catalogue is put together again only when a file or the set of files did.
// Safe from any thread.
SharedCatalog cached_locale_catalog(const std::filesystem::path& project_dir, const I18nSettings& settings);

// Adds the entries of `table` under `prefix` to `entries`; `path` names the file in messages.
Result<std::monostate, std::string> flatten_locale_table(const toml::table& table, std::string_view prefix,
                                                         std::map<std::string, LocaleMessage>& entries,
                                                         const std::filesystem::path& path);

// "{name}" is a placeholder, "{{" and "}}" stand for braces; never fails.
StringMessage parse_message_template(std::string_view text);

}  // namespace kovix::component
