// Every golden module is Rust that both the Rust formatter and our own engine's parser read
// without a syntax error: a module the engine cannot parse loses every answer inside the
// component, not just the one at the faulty line. The formatter's test skips where rustfmt
// cannot be found; the engine's always runs.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

#include "support/rust_syntax.hpp"

namespace kovix::codegen {
namespace {

namespace fs = std::filesystem;

// (file name, text) of every golden module, in name order.
std::vector<std::pair<std::string, std::string>> golden_modules() {
  const char* dir = std::getenv("KOVIX_GOLDEN");
  if (dir == nullptr) {
    ADD_FAILURE() << "KOVIX_GOLDEN is not set";
    return {};
  }
  std::vector<std::pair<std::string, std::string>> modules;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() != ".rs") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    modules.emplace_back(entry.path().filename().string(), text.str());
  }
  std::sort(modules.begin(), modules.end());
  EXPECT_FALSE(modules.empty());
  return modules;
}

TEST(GoldenSyntax, RustfmtAcceptsEveryModule) {
  const std::optional<fs::path> rustfmt = testing::find_test_rustfmt();
  if (!rustfmt) GTEST_SKIP() << "rustfmt is not installed";
  for (const auto& [name, module] : golden_modules()) {
    EXPECT_TRUE(testing::rustfmt_accepts(*rustfmt, module)) << name << ": rustfmt rejects the module";
  }
}

TEST(GoldenSyntax, EngineFindsNoSyntaxError) {
  for (const auto& [name, module] : golden_modules()) {
    EXPECT_EQ(testing::engine_syntax_errors(module), std::vector<std::string>{}) << name;
  }
}

}  // namespace
}  // namespace kovix::codegen
