// Generated modules compile. Every golden module (as checked in: the golden test keeps each one
// equal to what the generator writes) and the module of every component of the example project
// and of tests/fixtures/screens (screens written the way users write them; generated as the
// server generates them) go into one scratch crate, with the Rust files of their projects,
// against the framework stand-in of tests/fixtures/kovix_standin; one `cargo check` compiles them
// all. An error is accepted only where it is meant:
// - on a golden line that holds a `compile_error!` the generator wrote (its own report of a
//   problem in the component);
// - on an example line whose component line the editor already flags (the example project keeps
//   a few mistakes on purpose), found with the same checks the server publishes;
// - when it is listed below in kKnownErrors, a golden that names on purpose what does not exist.
//   A listed error that no longer occurs fails the test too, so the list only shrinks.
// The test skips where cargo is not installed.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/generate.hpp"
#include "component/checks.hpp"
#include "component/parser.hpp"
#include "component/project_settings.hpp"
#include "support/paths.hpp"
#include "support/process.hpp"
#include "support/temp_tree.hpp"

namespace kovix::bridge {
namespace {

namespace fs = std::filesystem;

// An error that is known and meant: the scratch crate file it occurs in (below src/), the
// compiler's message and how many times.
struct KnownError {
  std::string_view file;
  std::string_view message;
  int count;
};

const KnownError kKnownErrors[] = {
    // Golden components that name on purpose what does not exist: the theme, a prop or a theme
    // field they lack, a type and a value of their project that nobody declares, and the source
    // of an `svg` given none.
    {"golden/colors.rs", "cannot find value `COLOR_THEME_PRIMARY` in this scope", 1},
    {"golden/colors.rs", "expected value, found module `theme`", 1},
    {"golden/view_locals.rs", "struct `kovix::BadgeProps` has no field named `shade`", 5},
    {"golden/view_locals.rs", "no field `inner` on type `Rc<golden::AppTheme>`", 1},
    {"golden/view_locals.rs", "no field `branch` on type `Rc<golden::AppTheme>`", 1},
    {"golden/view_locals.rs", "no field `tint` on type `Rc<golden::AppTheme>`", 1},
    {"golden/logic_mix.rs", "cannot find type `Button` in this scope", 1},
    {"golden/lazy_input.rs", "cannot find value `photo` in this scope", 1},
    {"golden/svgs.rs", "cannot find value `__svg_data` in this scope", 1},
};

// cargo as rustup installs it beside rustfmt, or the first on PATH; none when it is missing.
std::optional<fs::path> find_cargo() {
  std::vector<fs::path> candidates;
  if (const char* path = std::getenv("PATH")) {
    std::stringstream entries(path);
    for (std::string entry; std::getline(entries, entry, ':');) {
      if (!entry.empty() && fs::path(entry).is_absolute()) candidates.push_back(fs::path(entry) / "cargo");
    }
  }
  if (const char* home = std::getenv("HOME"))
    candidates.push_back(fs::path(home) / ".cargo" / "bin" / "cargo");
  for (const fs::path& candidate : candidates) {
    std::error_code ec;
    if (fs::is_regular_file(candidate, ec) && ::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

std::string read_or_fail(const fs::path& path) {
  auto text = read_text_file(path);
  if (!text.ok()) {
    ADD_FAILURE() << "unreadable: " << path.filename();
    return {};
  }
  return std::move(text.value());
}

std::vector<std::string> split_lines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    lines.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// One file of the scratch crate that holds generated code, and how its errors are judged.
struct CheckedModule {
  std::vector<std::string> lines;
  // For an example module: its line map and the 0-based component lines the editor flags.
  std::optional<codegen::LineMap> line_map;
  std::set<std::uint32_t> flagged_lines;
};

class ScratchCrate {
 public:
  explicit ScratchCrate(const testing::TempTree& tree) : tree_(tree) {}

  void add_module(const std::string& file, std::string text, CheckedModule module) {
    module.lines = split_lines(text);
    tree_.write("src/" + file, text);
    modules_[file] = std::move(module);
  }

  const CheckedModule* module(const std::string& file) const {
    auto it = modules_.find(file);
    return it == modules_.end() ? nullptr : &it->second;
  }

 private:
  const testing::TempTree& tree_;
  std::map<std::string, CheckedModule> modules_;
};

// The golden modules, as children of the module that holds what the golden components expect
// of their project.
void add_golden_modules(const testing::TempTree& tree, ScratchCrate& crate, const fs::path& golden_dir) {
  std::string mod_rs = read_or_fail(testing::fixture("generated_check") / "golden_items.rs");
  std::vector<fs::path> modules;
  for (const fs::directory_entry& entry : fs::directory_iterator(golden_dir)) {
    if (entry.path().extension() == ".rs") modules.push_back(entry.path());
  }
  std::sort(modules.begin(), modules.end());
  EXPECT_GE(modules.size(), 20u);
  for (const fs::path& path : modules) {
    const std::string stem = path.stem().string();
    mod_rs += "pub mod " + stem + ";\npub use " + stem + "::*;\n";
    crate.add_module("golden/" + stem + ".rs", read_or_fail(path), {});
  }
  tree.write("src/golden/mod.rs", mod_rs);
}

// A project's own Rust files as the module `module` of the crate, and below it the module of
// every component, generated from the files in place.
void add_project_modules(const testing::TempTree& tree, ScratchCrate& crate, const fs::path& project,
                         const std::string& module) {
  std::string mod_rs;
  std::vector<fs::path> components;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(project / "src")) {
    const fs::path relative = fs::relative(entry.path(), project / "src");
    if (entry.path().extension() == ".rsx") components.push_back(entry.path());
    if (entry.path().extension() != ".rs") continue;
    if (relative == "lib.rs") {
      mod_rs = read_or_fail(entry.path()) + "\n" + mod_rs;
    } else {
      tree.write(fs::path("src") / module / relative, read_or_fail(entry.path()));
    }
  }
  std::sort(components.begin(), components.end());
  EXPECT_GE(components.size(), 4u);
  for (const fs::path& path : components) {
    const std::string text = read_or_fail(path);
    auto parsed = component::parse_component(text);
    if (!parsed.ok()) {
      ADD_FAILURE() << path.filename() << ": " << parsed.error().message;
      continue;
    }
    const std::optional<component::ProjectSettings> settings = component::load_project_settings(path);
    ASSERT_TRUE(settings && settings->theme) << path.filename() << ": the project configures a theme";
    component::ThemeContext theme{settings->theme_fields, settings->theme, settings->theme_other_fields};
    const std::set<std::string>* keys =
        settings->translation_keys->empty() ? nullptr : settings->translation_keys.get();
    std::optional<GeneratedComponent> generated = generate_component(path, parsed.value(), settings->theme);
    if (!generated) {
      ADD_FAILURE() << path.filename() << ": no module";
      continue;
    }
    CheckedModule checked;
    checked.line_map = generated->line_map;
    for (const component::SemanticDiagnostic& finding :
         component::check_component(parsed.value(), &theme, keys)) {
      checked.flagged_lines.insert(component::protocol_line(finding.line));
    }
    const std::string name = module_names(project, path).function;
    mod_rs += "#[path = \"generated/" + name + ".rs\"]\npub mod " + name + ";\npub use " + name + "::*;\n";
    crate.add_module(module + "/generated/" + name + ".rs", generated->text, std::move(checked));
  }
  tree.write("src/" + module + "/mod.rs", mod_rs);
}

struct CompilerError {
  std::string file;      // below src/ of the scratch crate
  std::size_t line = 0;  // 1-based
  std::string message;
  std::string rendered;
};

std::vector<CompilerError> compiler_errors(std::string_view cargo_output) {
  std::vector<CompilerError> errors;
  std::stringstream lines{std::string(cargo_output)};
  for (std::string line; std::getline(lines, line);) {
    const nlohmann::json record = nlohmann::json::parse(line, nullptr, false);
    if (!record.is_object() || record.value("reason", "") != "compiler-message") continue;
    const nlohmann::json& message = record["message"];
    if (message.value("level", "") != "error") continue;
    CompilerError error;
    error.message = message.value("message", "");
    error.rendered = message.value("rendered", error.message);
    for (const nlohmann::json& primary : message["spans"]) {
      if (!primary.value("is_primary", false)) continue;
      // An error inside a macro of the stand-in is placed at the macro's call.
      const nlohmann::json* span = &primary;
      while (!span->value("file_name", "").starts_with("src/") && span->contains("expansion") &&
             (*span)["expansion"].is_object()) {
        span = &(*span)["expansion"]["span"];
      }
      error.file = span->value("file_name", "");
      if (error.file.starts_with("src/")) error.file = error.file.substr(4);
      error.line = span->value("line_start", std::size_t{0});
      break;
    }
    errors.push_back(std::move(error));
  }
  return errors;
}

// Whether the error lies where it is meant: see the file comment.
bool meant(const ScratchCrate& crate, const CompilerError& error) {
  const CheckedModule* module = crate.module(error.file);
  if (module == nullptr || error.line == 0 || error.line > module->lines.size()) return false;
  const std::size_t index = error.line - 1;
  if (!module->line_map) return module->lines[index].find("compile_error!") != std::string::npos;
  if (index >= module->line_map->size() || !(*module->line_map)[index]) return false;
  return module->flagged_lines.contains(*(*module->line_map)[index]);
}

TEST(GeneratedCompile, EveryModuleTypeChecksAgainstTheFrameworkStandIn) {
  const std::optional<fs::path> cargo = find_cargo();
  if (!cargo) GTEST_SKIP() << "cargo is not installed";
  const char* golden = std::getenv("KOVIX_GOLDEN");
  const char* examples = std::getenv("KOVIX_EXAMPLES");
  ASSERT_NE(golden, nullptr) << "KOVIX_GOLDEN is not set";
  ASSERT_NE(examples, nullptr) << "KOVIX_EXAMPLES is not set";

  testing::TempTree tree;
  const fs::path standin = fs::absolute(testing::fixture("kovix_standin"));
  tree.write(
      "Cargo.toml",
      "[package]\nname = \"generated-check\"\nversion = \"0.0.0\"\nedition = \"2021\"\npublish = false\n\n"
      "[dependencies]\nkovix = { path = '" +
          standin.string() + "' }\n\n[workspace]\n");
  tree.write("src/lib.rs",
             "#![allow(dead_code, unused, non_snake_case, non_upper_case_globals, non_camel_case_types)]\n"
             "pub mod __rsx_i18n {\n"
             "    pub static CATALOG: kovix::i18n::Catalog = kovix::i18n::Catalog::EMPTY;\n"
             "}\n"
             "pub mod golden;\npub mod example;\npub mod screens;\n");
  ScratchCrate crate(tree);
  add_golden_modules(tree, crate, golden);
  add_project_modules(tree, crate, examples, "example");
  // Screens written as users write them, one for each fault the generator once had with them.
  add_project_modules(tree, crate, fs::absolute(testing::fixture("screens")), "screens");

  ProcessRequest request;
  request.program = *cargo;
  request.arguments = {
      "check", "--offline", "--quiet", "--message-format=json", "--target-dir", (tree / "target").string()};
  request.working_directory = tree.root();
  // Generous: the machines that run the tests are often busy, and the stand-in is built first.
  request.time_limit = std::chrono::seconds(600);
  request.error_limit = 1 << 16;
  auto run = run_process(request);
  ASSERT_TRUE(run.ok()) << "cargo did not run to its end";

  std::map<std::pair<std::string, std::string>, int> known;
  for (const KnownError& error : kKnownErrors) {
    known[{std::string(error.file), std::string(error.message)}] += error.count;
  }
  std::vector<CompilerError> errors = compiler_errors(run.value().output);
  std::string unexpected;
  for (const CompilerError& error : errors) {
    if (meant(crate, error)) continue;
    auto it = known.find({error.file, error.message});
    if (it != known.end() && it->second > 0) {
      --it->second;
      continue;
    }
    unexpected += error.file + ":" + std::to_string(error.line) + ": " + error.rendered + "\n";
  }
  EXPECT_EQ(unexpected, "") << "errors that no component meant";
  for (const auto& [where, left] : known) {
    EXPECT_EQ(left, 0) << where.first << ": \"" << where.second << "\" occurs fewer times than listed";
  }
  if (run.value().exit_code != 0 && errors.empty()) {
    ADD_FAILURE() << "cargo failed without a compiler error:\n" << run.value().error_output;
  }
}

}  // namespace
}  // namespace kovix::bridge
