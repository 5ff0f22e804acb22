// Every golden module is Rust that the Rust formatter can parse: a module the engine cannot parse
// loses every answer inside the component, not just the one at the faulty line. Skipped where
// rustfmt cannot be found.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "component/formatter.hpp"
#include "support/process.hpp"

namespace kovix::codegen {
namespace {

namespace fs = std::filesystem;

TEST(GoldenSyntax, RustfmtAcceptsEveryModule) {
  const std::optional<fs::path> rustfmt = component::find_rustfmt(component::ToolEnvironment::from_process());
  if (!rustfmt) GTEST_SKIP() << "rustfmt is not installed";
  const char* dir = std::getenv("KOVIX_GOLDEN");
  ASSERT_NE(dir, nullptr) << "KOVIX_GOLDEN is not set";

  std::size_t modules = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() != ".rs") continue;
    SCOPED_TRACE(entry.path().filename().string());
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string module = text.str();
    ProcessRequest request;
    request.program = *rustfmt;
    request.arguments = {"--emit", "stdout", "--edition", "2021"};
    request.input = module;
    // Generous: the machines that run the tests are often busy.
    request.time_limit = std::chrono::seconds(60);
    auto run = run_process(request);
    ASSERT_TRUE(run.ok()) << "rustfmt did not run to its end";
    EXPECT_EQ(run.value().exit_code, 0) << "rustfmt rejects the module";
    ++modules;
  }
  EXPECT_GT(modules, 0u);
}

}  // namespace
}  // namespace kovix::codegen
