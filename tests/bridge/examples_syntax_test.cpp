// The module of every component of the example project, generated as the server generates it
// (the project's settings for the theme, the other components' interfaces and the assets folder
// from disk), is Rust that the Rust formatter and our engine's parser read without a syntax error,
// and its source spans agree with view_rust_spans. The formatter's test skips where rustfmt
// cannot be found; the others always run.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <utility>
#include <vector>

#include "bridge/generate.hpp"
#include "component/project_settings.hpp"
#include "support/paths.hpp"
#include "support/rust_syntax.hpp"
#include "support/view_spans.hpp"

namespace kovix::bridge {
namespace {

namespace fs = std::filesystem;

struct ExampleModule {
  std::string name;       // the component's file name
  std::string component;  // its text
  GeneratedComponent generated;
};

// The module of every component below examples/src, in path order.
std::vector<ExampleModule> example_modules() {
  const char* dir = std::getenv("KOVIX_EXAMPLES");
  if (dir == nullptr) {
    ADD_FAILURE() << "KOVIX_EXAMPLES is not set";
    return {};
  }
  std::vector<fs::path> components;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(fs::path(dir) / "src")) {
    if (entry.path().extension() == ".rsx") components.push_back(entry.path());
  }
  std::sort(components.begin(), components.end());
  std::vector<ExampleModule> modules;
  for (const fs::path& path : components) {
    const std::string name = path.filename().string();
    auto text = read_text_file(path);
    if (!text.ok()) {
      ADD_FAILURE() << name << ": unreadable";
      continue;
    }
    const std::optional<component::ProjectSettings> settings = component::load_project_settings(path);
    EXPECT_TRUE(settings && settings->theme) << name << ": the example project configures a theme";
    std::optional<GeneratedComponent> generated =
        generate_component(path, text.value(), settings ? settings->theme : std::nullopt);
    if (!generated) {
      ADD_FAILURE() << name << ": no module";
      continue;
    }
    modules.push_back(ExampleModule{name, std::move(text.value()), std::move(*generated)});
  }
  EXPECT_GE(modules.size(), 4u);
  return modules;
}

TEST(ExampleModules, RustfmtAcceptsEveryModule) {
  const std::optional<fs::path> rustfmt = testing::find_test_rustfmt();
  if (!rustfmt) GTEST_SKIP() << "rustfmt is not installed";
  for (const ExampleModule& module : example_modules()) {
    EXPECT_TRUE(testing::rustfmt_accepts(*rustfmt, module.generated.text))
        << module.name << ": rustfmt rejects it";
  }
}

TEST(ExampleModules, EngineFindsNoSyntaxError) {
  for (const ExampleModule& module : example_modules()) {
    EXPECT_EQ(testing::engine_syntax_errors(module.generated.text), std::vector<std::string>{})
        << module.name;
  }
}

TEST(ExampleModules, SpansLieInTheViewsRustCode) {
  std::size_t checked = 0;
  for (const ExampleModule& module : example_modules()) {
    std::vector<component::TextSpan> spans;
    for (const codegen::SourceSpan& span : module.generated.spans)
      spans.push_back({span.source_offset, span.length});
    checked += spans.size();
    EXPECT_EQ(testing::spans_outside_view_rust(module.component, spans), std::vector<std::string>{})
        << module.name;
  }
  EXPECT_GT(checked, 5u);
}

}  // namespace
}  // namespace kovix::bridge
