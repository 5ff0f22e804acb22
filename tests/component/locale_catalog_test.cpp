/*
 * Tests for locale catalogues. read_i18n_settings reads the root, scan name and default locale of
 * a project, find_locale_sources lists its locale TOML files, load_locale_catalog merges them into
 * messages keyed by message key and then locale, and parse_message_template splits a string into
 * literal and placeholder segments. Every load made through load_ok or load_error also runs
 * expect_cached_alike, so cached_locale_catalog is held to the same results as the fresh load. The
 * PrintTo overloads make gtest print message values readably when an expectation fails.
 */
#include "component/locale_catalog.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/temp_tree.hpp"

namespace kovix::component {

// Readable failure output for messages.
void PrintTo(const MessageSegment& segment, std::ostream* os) {
  *os << (segment.kind == MessageSegment::Kind::Literal ? "lit(\"" : "ph(\"") << segment.text << "\")";
}
// These overloads sit in the types' own namespace, outside the anonymous one, so gtest finds them
// through argument-dependent lookup.
void PrintTo(const TextMessage& message, std::ostream* os) { *os << "Text(\"" << message.text << "\")"; }
void PrintTo(const TemplateMessage& message, std::ostream* os) {
  *os << "Template" << ::testing::PrintToString(message.segments);
}
void PrintTo(const PluralMessage& message, std::ostream* os) {
  *os << "Plural" << ::testing::PrintToString(message.forms);
}

namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Shorthands for the literal and placeholder segments used in expected templates.
MessageSegment lit(std::string text) { return {MessageSegment::Kind::Literal, std::move(text)}; }
MessageSegment ph(std::string name) { return {MessageSegment::Kind::Placeholder, std::move(name)}; }

// The cached load gives what the fresh one gives.
void expect_cached_alike(const fs::path& dir,
                         const Result<std::optional<LocaleCatalog>, std::string>& fresh) {
  // The cached load gets its settings from the same directory that the fresh load used.
  SharedCatalog cached = cached_locale_catalog(dir, read_i18n_settings(dir));
  ASSERT_EQ(cached.catalog.ok(), fresh.ok()) << dir;
  if (!fresh.ok()) {
    EXPECT_EQ(cached.catalog.error(), fresh.error());
    // A failed cached load must carry the same error text and an empty key set.
    EXPECT_TRUE(cached.keys->empty());
    return;
  }
  // A null catalogue pointer must match a fresh result that found no locale files.
  ASSERT_EQ(*cached.catalog != nullptr, fresh->has_value()) << dir;
  if (!fresh->has_value()) return;
  EXPECT_TRUE(**cached.catalog == **fresh) << dir;
  // The cached key set holds one entry for each message key in the catalogue.
  EXPECT_EQ(cached.keys->size(), (*fresh)->messages.size());
}

LocaleCatalog load_ok(const fs::path& dir) {
  auto result = load_locale_catalog(dir);
  expect_cached_alike(dir, result);
  // Each failure is recorded and an empty catalogue is returned, so the calling test keeps running
  // and reports its own mismatches too.
  if (!result) {
    ADD_FAILURE() << result.error();
    return {};
  }
  if (!result->has_value()) {
    ADD_FAILURE() << "no catalogue in " << dir;
    return {};
  }
  return std::move(**result);
}

std::string load_error(const fs::path& dir) {
  auto result = load_locale_catalog(dir);
  expect_cached_alike(dir, result);
  // Getting a successful load here is itself a test failure.
  if (result) {
    ADD_FAILURE() << "expected an error for " << dir;
    return {};
  }
  return result.error();
}

std::vector<std::string> keys(const LocaleCatalog& catalog) {
  std::vector<std::string> out;
  for (const auto& entry : catalog.messages) out.push_back(entry.first);
  return out;
}

// With no placeholder the result is a TextMessage, where "{{" becomes "{" and a single "}" or a
// "}}" becomes "}". An unclosed "{name" still ends in a placeholder. Placeholder names are trimmed
// of Unicode blanks such as U+3000 and NBSP. A "{" inside a placeholder stays part of the name, so
// "{a{b}" gives "a{b".
TEST(MessageTemplate, Segments) {
  struct Case {
    const char* text;
    StringMessage want;
  } cases[] = {
      {"plain", TextMessage{"plain"}},
      {"", TextMessage{""}},
      {"{{name}}", TextMessage{"{name}"}},
      {"a}b", TextMessage{"a}b"}},
      {"a}}b", TextMessage{"a}b"}},
      {"Hello { name }!", TemplateMessage{{lit("Hello "), ph("name"), lit("!")}}},
      {"Hi {name", TemplateMessage{{lit("Hi "), ph("name")}}},
      {"{}", TemplateMessage{{ph("")}}},
      {"{a{b} {{x}}", TemplateMessage{{ph("a{b"), lit(" {x}")}}},
      {"{a}{b}", TemplateMessage{{ph("a"), ph("b")}}},
      {"{\u3000n\u00A0}", TemplateMessage{{ph("n")}}},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_message_template(c.text), c.want) << c.text;
}

// Without configuration the root is "locales" and the scan name is "i18n". Sources come sorted by
// locale and then by path. Files at any depth below locales/<locale>/ belong to that locale, and
// any i18n directory below src is scanned.
TEST(LocaleSources, DefaultLayoutLooksInLocalesAndI18nDirectoriesBelowSrc) {
  fs::path dir = testing::fixture("locales_default_layout");
  I18nSettings settings = read_i18n_settings(dir);
  EXPECT_EQ(settings.root, "locales");
  EXPECT_EQ(settings.scan, "i18n");
  EXPECT_EQ(settings.default_locale, std::nullopt);
  std::vector<std::pair<std::string, std::string>> found;
  for (const LocaleSource& source : find_locale_sources(dir, settings)) {
    found.emplace_back(source.locale, source.path.lexically_relative(dir).generic_string());
  }
  EXPECT_THAT(
      found,
      ElementsAre(std::pair{"de", "locales/de.toml"}, std::pair{"en", "locales/en.toml"},
                  std::pair{"es", "src/feature/i18n/es.toml"}, std::pair{"fr", "locales/fr/common.toml"},
                  std::pair{"fr", "locales/fr/deeper/errors.toml"}, std::pair{"it", "src/i18n/it.toml"}));
}

TEST(LocaleCatalog, LoadsKeysMessagesAndLocales) {
  LocaleCatalog catalog = load_ok(testing::fixture("locales_default_layout"));
  EXPECT_THAT(catalog.locales, ElementsAre("de", "en", "es", "fr", "it"));
  EXPECT_EQ(catalog.default_locale, "en");
  // Keys are flattened with dots and sorted.
  EXPECT_THAT(keys(catalog),
              ElementsAre("braces", "count", "enabled", "errors.not_found", "feature.name", "greeting",
                          "home.title", "items", "mixed.label", "mixed.other", "ratio", "whole"));
  auto message = [&](const std::string& key, const std::string& locale) {
    return catalog.messages[key][locale];
  };
  // Scalars that are not strings become text: the float 2.0 keeps its ".0" and the boolean gives
  // "true".
  EXPECT_EQ(message("count", "en"), LocaleMessage(TextMessage{"3"}));
  EXPECT_EQ(message("ratio", "en"), LocaleMessage(TextMessage{"1.5"}));
  EXPECT_EQ(message("whole", "en"), LocaleMessage(TextMessage{"2.0"}));
  EXPECT_EQ(message("enabled", "en"), LocaleMessage(TextMessage{"true"}));
  EXPECT_EQ(message("braces", "en"), LocaleMessage(TextMessage{"{name}"}));
  EXPECT_EQ(message("greeting", "de"),
            LocaleMessage(TemplateMessage{{lit("Hallo, "), ph("name"), lit("!")}}));
  PluralMessage items;
  items.forms["one"] = TemplateMessage{{ph("count"), lit(" item")}};
  items.forms["other"] = TemplateMessage{{ph("count"), lit(" items")}};
  EXPECT_EQ(message("items", "en"), LocaleMessage(items));
  // A key missing from some locales has entries only for the locales that define it.
  EXPECT_EQ(catalog.messages["home.title"].size(), 4u);  // de, en, fr, it
}

TEST(LocaleCatalog, ConfiguredRootScanAndDefault) {
  fs::path dir = testing::fixture("locales_configured");
  LocaleCatalog catalog = load_ok(dir);
  EXPECT_THAT(catalog.locales, ElementsAre("de", "en", "pt"));
  EXPECT_EQ(catalog.default_locale, "de");
}

// The default is chosen in this order: i18n.default if it names a present locale, then
// default_locale, then "en", then the first locale in sorted order. That is why "de" wins over
// "fr" even though "fr" is written first.
TEST(LocaleCatalog, DefaultLocaleChoice) {
  struct Case {
    const char* name;
    const char* kovix_toml;  // nullptr: no file
    std::vector<const char*> locales;
    const char* want;
  } cases[] = {
      {"en when nothing is configured", nullptr, {"de", "en"}, "en"},
      {"i18n.default wins", "[kovix.i18n]\ndefault = \"de\"\n", {"de", "en"}, "de"},
      {"default_locale when i18n has none", "[kovix]\ndefault_locale = \"de\"\n", {"de", "en"}, "de"},
      {"a default naming no locale", "[kovix.i18n]\ndefault = \"xx\"\n", {"de", "en"}, "en"},
      {"first locale without en", nullptr, {"fr", "de"}, "de"},
  };
  for (const Case& c : cases) {
    testing::TempTree tree;
    if (c.kovix_toml) tree.write("kovix.toml", c.kovix_toml);
    for (const char* locale : c.locales)
      tree.write(fs::path("locales") / (std::string(locale) + ".toml"), "k = \"v\"\n");
    EXPECT_EQ(load_ok(tree.root()).default_locale, c.want) << c.name;
  }
}

// Finding no locale files is a success that holds no catalogue, not an error.
TEST(LocaleCatalog, NoLocaleFilesGiveNothing) {
  auto result = load_locale_catalog(testing::fixture("locales_none"));
  ASSERT_TRUE(result);
  EXPECT_FALSE(result->has_value());
  testing::TempTree empty;
  ASSERT_TRUE(load_locale_catalog(empty.root()));
  EXPECT_FALSE(load_locale_catalog(empty.root())->has_value());
}

// When one locale defines a key twice, in locale directories or in scanned ones, the error names
// the later file.
TEST(LocaleCatalog, DuplicateKeysOfOneLocaleNameTheLaterFile) {
  fs::path by_dir = testing::fixture("locales_duplicate_dir");
  EXPECT_EQ(load_error(by_dir),
            (by_dir / "locales/fr/errors.toml").string() +
                ": duplicate key `home.title` for locale `fr` (already defined in another file)");
  fs::path by_scan = testing::fixture("locales_duplicate_scan");
  EXPECT_EQ(load_error(by_scan),
            (by_scan / "src/i18n/en.toml").string() +
                ": duplicate key `home.title` for locale `en` (already defined in another file)");
}

TEST(LocaleCatalog, FileErrors) {
  struct Case {
    const char* name;
    std::string content;
    // Type errors name the full dotted key and the TOML type that was found.
    std::string want;  // after "<path>: ", or the whole message's start for read and parse errors
  } cases[] = {
      {"date-time", "[a]\nwhen = 1979-05-27T07:32:00Z\n",
       "key `a.when` has unsupported type `datetime` (translations must be strings)"},
      {"local date", "when = 1979-05-27\n",
       "key `when` has unsupported type `datetime` (translations must be strings)"},
      {"array", "list = [\"a\"]\n", "key `list` has unsupported type `array` (translations must be strings)"},
      {"plural integer", "[items]\none = 1\nother = \"many\"\n",
       "plural `items.one` must be a string, found `integer`"},
      {"plural table", "[items]\nother = { x = \"y\" }\n",
       "plural `items.other` must be a string, found `table`"},
      {"plural float", "[items]\nfew = 1.5\nother = \"x\"\n",
       "plural `items.few` must be a string, found `float`"},
  };
  for (const Case& c : cases) {
    testing::TempTree tree;
    fs::path file = tree.write("locales/en.toml", c.content);
    EXPECT_EQ(load_error(tree.root()), file.string() + ": " + c.want) << c.name;
  }

  testing::TempTree tree;
  fs::path bad = tree.write("locales/en.toml", "title = \"unterminated\n");
  EXPECT_THAT(load_error(tree.root()), HasSubstr("parsing " + bad.string() + ": "));
  // de.toml sorts before en.toml, so its read error is reported instead of en.toml's parse error.
  tree.write("locales/de.toml", "title = \"\xFF\"\n");  // sorts first, fails first
  EXPECT_EQ(load_error(tree.root()),
            "reading " + (tree / "locales/de.toml").string() + ": stream did not contain valid UTF-8");
}

TEST(LocaleCatalog, NestedTablesAndPluralTables) {
  testing::TempTree tree;
  tree.write("locales/en.toml",
             "\"a.b\" = \"quoted\"\n"
             "[a]\nb = \"nested\"\n"
             "[items]\none = \"x\"\nother = \"y\"\n"
             "[labelled]\nother = \"x\"\nlabel = \"y\"\n"
             "[no_other]\none = \"x\"\n"
             "[empty]\n");
  LocaleCatalog catalog = load_ok(tree.root());
  // A table with an "other" key plus a key that is not a plural form, here "label", is flattened
  // into ordinary keys. A table without "other" is flattened too, and an empty table adds no key.
  EXPECT_THAT(keys(catalog), ElementsAre("a.b", "items", "labelled.label", "labelled.other", "no_other.one"));
  // The nested key and the quoted dotted one meet in one file: the later in key order ("a" before
  // "a.b") replaces the earlier.
  EXPECT_EQ(catalog.messages["a.b"]["en"], LocaleMessage(TextMessage{"quoted"}));
  EXPECT_TRUE(std::holds_alternative<PluralMessage>(catalog.messages["items"]["en"]));
}

TEST(LocaleCatalog, LinkedLocaleDirectoryCycleEnds) {
  testing::TempTree tree;
  tree.write("locales/fr/common.toml", "k = \"v\"\n");
  // "again" points back to the locales directory, so the walk would loop without its cycle check;
  // each file is still read only once.
  tree.symlink("..", "locales/fr/again");
  LocaleCatalog catalog = load_ok(tree.root());
  EXPECT_THAT(catalog.locales, ElementsAre("fr"));
  EXPECT_THAT(keys(catalog), ElementsAre("k"));
}

}  // namespace
}  // namespace kovix::component
