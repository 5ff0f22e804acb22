#pragma once
// The component formatter: a whole component reprinted from its parse in one canonical layout,
// `[logic]` through the external Rust formatter `rustfmt`, `[style]` in block form, the view tree
// and the preview bodies with four spaces per level. Its result replaces the user's document, so
// everything it writes reads back as the same tree.
//
// Nothing is cached: every call reads the environment and looks for `rustfmt` again, and starts
// at most one child process. It blocks while `rustfmt` runs; call it off the event loop.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "component/model.hpp"

namespace kovix::component {

// How long `rustfmt` may run before it is killed and the logic is kept as written.
inline constexpr std::chrono::milliseconds kRustfmtTimeLimit{5000};

// The environment variables that locate `rustfmt`; absent when unset or not valid UTF-8.
struct ToolEnvironment {
  std::optional<std::string> path;
  std::optional<std::string> home;
  std::optional<std::string> userprofile;

  static ToolEnvironment from_process();
};

// The first of: each absolute PATH entry joined with "rustfmt", in order; then HOME (or, when
// HOME is absent, USERPROFILE) joined with .cargo/bin/rustfmt. Only a regular, executable file
// counts; empty and relative entries are skipped, so nothing runs from the working directory.
std::optional<std::filesystem::path> find_rustfmt(const ToolEnvironment& environment);

struct FormatOptions {
  // Absent: the process environment, read on every call.
  std::optional<ToolEnvironment> environment;
  std::chrono::milliseconds rustfmt_time_limit = kRustfmtTimeLimit;
};

// The reprinted document, with the line ends the text uses (line_end_of); nothing when the text
// does not parse. Any problem with `rustfmt`
// keeps the `[logic]` code as written (without its trailing white space).
std::optional<std::string> format_component(std::string_view text);
std::optional<std::string> format_component(std::string_view text, const FormatOptions& options);

// The logic code formatted by `rustfmt` as the body of a function; nothing when `rustfmt` is
// missing, fails, runs out of time or gives output that does not unwrap.
std::optional<std::string> format_logic(std::string_view logic, const FormatOptions& options);

// Appends the lines of the node and everything below it at `depth` (four spaces a level), each
// ending in a line feed. False when some part had no written form that reads back as itself;
// the lines are appended all the same.
bool print_view(const ViewNode& node, std::size_t depth, std::string& out);

// The line end of a text, as its first line end shows: "\r\n" or "\n" (also without any line end).
std::string_view line_end_of(std::string_view text);

// The text with each line feed written as `line_end`.
std::string with_line_ends(std::string_view text, std::string_view line_end);

// The text escaped for writing between double quotes, as the parser's string reader reads it:
// NUL, tab, line feed, carriage return, double quote and backslash get a backslash escape.
std::string escape_quoted(std::string_view text);

}  // namespace kovix::component
