#pragma once
// The two readers that must accept every generated module: the Rust formatter (as an outside
// judge of Rust syntax, where it is installed) and our own engine's parser, whose syntax errors
// would hide every engine answer inside the component. Header-only: include it only from tests
// that link kovix_component and kovix_rust_engine.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "component/formatter.hpp"
#include "rust_engine/ide/analysis.hpp"
#include "support/process.hpp"

namespace kovix::testing {

// rustfmt as the formatter feature finds it; none when it is not installed.
inline std::optional<std::filesystem::path> find_test_rustfmt() {
  return component::find_rustfmt(component::ToolEnvironment::from_process());
}

// Whether rustfmt parses the module (as 2021 code); a failure to run fails the calling test.
inline bool rustfmt_accepts(const std::filesystem::path& rustfmt, std::string_view module) {
  ProcessRequest request;
  request.program = rustfmt;
  request.arguments = {"--emit", "stdout", "--edition", "2021"};
  request.input = module;
  // Generous: the machines that run the tests are often busy.
  request.time_limit = std::chrono::seconds(60);
  auto run = run_process(request);
  if (!run.ok()) {
    ADD_FAILURE() << "rustfmt did not run to its end";
    return false;
  }
  return run.value().exit_code == 0;
}

// The syntax errors our engine reports for the module, each as "line L: message: <the line>"
// (1-based), so a failing test shows where the generated code breaks.
inline std::vector<std::string> engine_syntax_errors(const std::string& module) {
  rust_engine::AnalysisHost host;
  const std::optional<rust_engine::FileId> file = host.set_file_text("/generated/module.rs", module);
  if (!file) {
    ADD_FAILURE() << "the engine took no file";
    return {};
  }
  auto found = host.snapshot().diagnostics(*file);
  if (!found.ok()) {
    ADD_FAILURE() << "the engine's diagnostics were cancelled";
    return {};
  }
  const rust_engine::LineIndex lines(module);
  std::vector<std::string> errors;
  for (const rust_engine::Diagnostic& diagnostic : found.value()) {
    if (diagnostic.code != "syntax-error") continue;
    const std::uint32_t line = lines.line_col(diagnostic.range.start).line;
    const std::size_t at = std::min<std::size_t>(diagnostic.range.start, module.size());
    const std::size_t before = at == 0 ? std::string::npos : module.rfind('\n', at - 1);
    const std::size_t from = before == std::string::npos ? 0 : before + 1;
    const std::size_t end = module.find('\n', from);
    errors.push_back("line " + std::to_string(line + 1) + ": " + diagnostic.message + ": " +
                     module.substr(from, end == std::string::npos ? std::string::npos : end - from));
  }
  return errors;
}

}  // namespace kovix::testing
