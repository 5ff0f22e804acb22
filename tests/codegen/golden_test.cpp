// Whole generated modules compared byte for byte with golden files: for each case NAME, the
// component golden/NAME.rsx (or the source the case names) gives golden/NAME.rs and its line map
// golden/NAME.rs.map. Every source span must also cover, in the module, the very text it covers
// in the component. Cases with assets resolve `src` against golden/assets; in the compared text
// that directory is written "assets", so a message that names a file's path reads the same on
// every checkout.
//
// To regenerate after an intended change, run this test with KOVIX_UPDATE_GOLDEN=1 (for example
// `KOVIX_UPDATE_GOLDEN=1 ctest -R codegen_golden`) and review every diff before committing it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "codegen/interface.hpp"
#include "codegen/logic.hpp"
#include "codegen/names.hpp"
#include "codegen/text_scan.hpp"
#include "codegen/transpile.hpp"
#include "component/parser.hpp"
#include "support/view_spans.hpp"

namespace kovix::codegen {
namespace {

namespace fs = std::filesystem;

struct GoldenCase {
  std::string_view name;    // the golden file stem
  std::string_view source;  // the component file stem; empty: the same as name
  std::string_view component_name;
  std::optional<std::string_view> theme;
  bool hot_reload = false;
  bool assets = false;  // golden/assets is the assets directory
  // Other golden components whose interfaces the view may instantiate, by file stem.
  std::vector<std::string_view> others = {};
};

const GoldenCase kCases[] = {
    {"empty_view", "", "empty_view", std::nullopt},
    {"counter", "", "counter", std::nullopt},
    {"props_defaults", "", "counter", std::nullopt},
    {"props_plain", "", "user_card", std::nullopt},
    {"theme", "", "themed", "AppTheme"},
    {"previews", "", "gallery", std::nullopt},
    {"bad_surface", "", "gallery", std::nullopt},
    {"hot_reload_off", "hot_reload", "counter", std::nullopt, false},
    {"hot_reload_on", "hot_reload", "counter", std::nullopt, true},
    {"logic_mix", "", "logic_mix", std::nullopt},
    {"control_flow", "", "control_flow", std::nullopt},
    {"style_section", "", "styled", std::nullopt},
    {"containers", "", "toolbar", std::nullopt},
    {"lazy_input", "", "search_panel", std::nullopt},
    {"colors", "", "swatches", std::nullopt},
    {"colors_theme", "colors", "swatches", "AppTheme"},
    {"transitions", "", "animated", std::nullopt},
    {"paints", "", "gradients", std::nullopt},
    {"card", "", "card", std::nullopt},
    {"profile", "", "profile", std::nullopt, false, false, {"card"}},
    {"widgets", "", "widgets", std::nullopt},
    {"text_styles", "", "text_styles", std::nullopt},
    {"reactive_outlet", "", "reactive_outlet", std::nullopt, false, false, {"card"}},
    {"reactive_flow", "", "reactive_flow", std::nullopt},
    {"lists", "", "lists", std::nullopt},
    {"scroll_virtual", "", "feed", std::nullopt},
    {"overlay", "", "overlay", std::nullopt},
    {"paths", "", "shapes", std::nullopt},
    {"canvas", "", "chart", std::nullopt},
    {"images", "", "gallery", std::nullopt, false, true},
    {"images_no_assets", "images", "gallery", std::nullopt},
    {"svgs", "", "icons", std::nullopt, false, true},
    {"view_locals", "", "view_locals", "AppTheme", false, false, {"card"}},
    {"shared_props", "", "title_block", std::nullopt},
    {"signup_form", "", "signup_form", std::nullopt},
    {"collapsible", "", "collapsible", std::nullopt},
    {"keyed_list", "", "keyed_list", std::nullopt},
    {"nested_slots", "", "nested_slots", std::nullopt, false, false, {"card", "collapsible"}},
    {"match_lines", "", "match_lines", std::nullopt},
    {"rust_literals", "", "rust_literals", std::nullopt},
};

fs::path golden_dir() {
  const char* dir = std::getenv("KOVIX_GOLDEN");
  if (dir == nullptr) {
    ADD_FAILURE() << "KOVIX_GOLDEN is not set";
    return {};
  }
  return dir;
}

std::optional<std::string> read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

void write(const fs::path& path, std::string_view text) { std::ofstream(path, std::ios::binary) << text; }

bool updating() { return std::getenv("KOVIX_UPDATE_GOLDEN") != nullptr; }

// Sets or clears the hot reload variable for one case.
class HotReload {
 public:
  explicit HotReload(bool on) {
    if (on) {
      ::setenv(kHotReloadVariable, "1", 1);
    } else {
      ::unsetenv(kHotReloadVariable);
    }
  }
  ~HotReload() { ::unsetenv(kHotReloadVariable); }
};

// A case's component text and its generated module; none (with a failure) when either is missing.
struct Generated {
  std::string component;
  TranspileOutput output;
  std::string assets_dir;  // as the module writes it
};

std::optional<Generated> generate_case(const fs::path& dir, const GoldenCase& c) {
  const std::string source_name(c.source.empty() ? c.name : c.source);
  std::optional<std::string> text = read(dir / (source_name + ".rsx"));
  if (!text) {
    ADD_FAILURE() << "missing " << source_name << ".rsx";
    return std::nullopt;
  }
  auto parsed = component::parse_component(*text);
  if (!parsed.ok()) {
    ADD_FAILURE() << parsed.error().message << " on line " << parsed.error().line;
    return std::nullopt;
  }
  InterfaceMap interfaces;
  for (std::string_view other : c.others) {
    std::optional<std::string> other_text = read(dir / (std::string(other) + ".rsx"));
    if (!other_text) {
      ADD_FAILURE() << "missing " << other << ".rsx";
      return std::nullopt;
    }
    // As the project map holds it: named after the component file, which sits directly in src.
    interfaces[std::string(other)] = with_module_names(component_interface(*other_text), other);
  }
  HotReload hot_reload(c.hot_reload);
  const fs::path assets_dir = dir / "assets";
  TranspileInput input{parsed.value(), std::string(c.component_name),
                       c.theme ? std::optional<std::string>(*c.theme) : std::nullopt,
                       c.assets ? std::optional<fs::path>(assets_dir) : std::nullopt, interfaces};
  auto output = transpile_component(input);
  if (!output.ok()) {
    ADD_FAILURE() << output.error();
    return std::nullopt;
  }
  return Generated{std::move(*text), std::move(output.value()), assets_dir.string()};
}

TEST(Golden, Modules) {
  const fs::path dir = golden_dir();
  for (const GoldenCase& c : kCases) {
    SCOPED_TRACE(std::string(c.name));
    std::optional<Generated> generated = generate_case(dir, c);
    if (!generated) continue;
    const std::string& text = generated->component;
    TranspileOutput& out = generated->output;

    ASSERT_TRUE(out.code.ends_with('\n'));
    EXPECT_EQ(out.line_map.size(),
              static_cast<std::size_t>(std::count(out.code.begin(), out.code.end(), '\n')));
    for (const SourceSpan& span : out.spans) {
      ASSERT_LE(span.source_offset + span.length, text.size());
      ASSERT_LE(span.generated_offset + span.length, out.code.size());
      EXPECT_EQ(out.code.substr(span.generated_offset, span.length),
                text.substr(span.source_offset, span.length));
    }

    if (c.assets) out.code = replace_all(out.code, generated->assets_dir, "assets");
    const std::string map = line_map_json(out.line_map);
    const fs::path module_path = dir / (std::string(c.name) + ".rs");
    const fs::path map_path = dir / (std::string(c.name) + ".rs.map");
    if (updating()) {
      write(module_path, out.code);
      write(map_path, map);
      continue;
    }
    EXPECT_EQ(read(module_path).value_or("<missing>"), out.code);
    EXPECT_EQ(read(map_path).value_or("<missing>"), map);
  }
}

// The generator's spans and view_rust_spans agree on what the view's Rust code is
// (support/view_spans.hpp).
TEST(Golden, SpansLieInTheViewsRustCode) {
  const fs::path dir = golden_dir();
  std::size_t checked = 0;
  for (const GoldenCase& c : kCases) {
    SCOPED_TRACE(std::string(c.name));
    std::optional<Generated> generated = generate_case(dir, c);
    if (!generated) continue;
    const std::string& text = generated->component;
    std::vector<component::TextSpan> spans;
    for (const SourceSpan& span : generated->output.spans) spans.push_back({span.source_offset, span.length});
    checked += spans.size();
    const std::vector<std::string> outside = testing::spans_outside_view_rust(text, spans);
    EXPECT_EQ(outside, std::vector<std::string>{});
  }
  EXPECT_GT(checked, 40u);
  // The check itself: a tag name is no Rust, a text's interpolation and a bare value are.
  EXPECT_EQ(testing::spans_outside_view_rust("[view]\ntext \"a {b}\" size:c\n", {{7, 4}, {16, 1}, {25, 1}}),
            std::vector<std::string>{"text"});
}

// Completion hides what is_generated_name accepts, so over every golden module: each local the
// generator binds that the component never wrote is one of its own names, and no name the
// component wrote (a signal, a prop, a style constant) is taken for one.
TEST(Golden, TheGeneratorsOwnNamesAreTheOnesItMadeUp) {
  const fs::path dir = golden_dir();
  const std::regex word("[A-Za-z_][A-Za-z0-9_]*");
  const std::regex declared(R"(\b(let(?: mut)?|fn|const|static|struct)\s+([A-Za-z_][A-Za-z0-9_]*))");
  std::size_t own = 0;
  for (const GoldenCase& c : kCases) {
    SCOPED_TRACE(std::string(c.name));
    std::optional<Generated> generated = generate_case(dir, c);
    if (!generated) continue;
    std::set<std::string> written;
    const std::string& text = generated->component;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), word); it != std::sregex_iterator(); ++it)
      written.insert(it->str());
    const std::string& code = generated->output.code;
    for (auto it = std::sregex_iterator(code.begin(), code.end(), declared); it != std::sregex_iterator();
         ++it) {
      const std::string name = (*it)[2].str();
      const bool made_up = is_generated_name(name);
      own += made_up ? 1 : 0;
      if (written.contains(name)) {
        EXPECT_FALSE(made_up) << name << " is the component's own";
      } else if ((*it)[1].str().starts_with("let")) {
        EXPECT_TRUE(made_up) << "let " << name;
      }
    }
  }
  EXPECT_GT(own, 100u);
}

TEST(Golden, EveryComponentFileHasACase) {
  std::set<std::string> sources;
  for (const GoldenCase& c : kCases) sources.insert(std::string(c.source.empty() ? c.name : c.source));
  for (const fs::directory_entry& entry : fs::directory_iterator(golden_dir())) {
    if (entry.path().extension() == ".rsx")
      EXPECT_TRUE(sources.contains(entry.path().stem().string())) << entry.path().filename();
  }
}

}  // namespace
}  // namespace kovix::codegen
