#pragma once
// The `[logic]` section in the generated module: `use` statements lifted to module level, every
// other line a statement of the component function (four spaces deeper, mapped line by line), with
// hot-reloadable signals in hot reload mode and a clone of each signal a `move` closure captures.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codegen/names.hpp"
#include "component/logic_names.hpp"

namespace kovix::codegen {

// Set to any valid-Unicode value (the empty one too), it turns signal declarations into
// hot-reloadable signals keyed by component and name.
inline constexpr const char* kHotReloadVariable = "KOVIX_HOT_RELOAD_BUILD";

// Read from the environment on every call.
bool hot_reload_mode();

// Where the lines of a `[logic]` text whose `Props` block was cut out came from.
struct LogicOrigin {
  std::uint32_t first_line = 0;  // 0-based component line of the full text's first line
  std::size_t cut_start = 0;     // index of the first cut line in the full text
  std::size_t cut_length = 0;    // number of cut lines
  // The component line of line `index` of the text after the cut.
  std::uint32_t component_line(std::size_t index) const;
};

struct LogicLine {
  std::string text;  // without its line end
  std::optional<std::uint32_t> line;
};

struct LogicCode {
  std::vector<LogicLine> uses;        // module level, each statement's first line prefixed
  std::vector<LogicLine> statements;  // the component function's lines, the closing empty line included
};

// The module-level and function-level lines of a `[logic]` text (Props block removed). Nothing for
// the empty text.
LogicCode logic_code(std::string_view logic, const LogicOrigin& origin, std::string_view snake_name,
                     bool hot_reload);

using component::logic_let_names;

// Replaces `old` by `new_name` where it stands as a whole word, outside string and character
// literals and line comments, and not as a struct-field label ("Foo { count: count }" renames only
// the second).
std::string rename_word(std::string_view text, std::string_view old, std::string_view new_name);

}  // namespace kovix::codegen
