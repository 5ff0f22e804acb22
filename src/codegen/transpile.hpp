#pragma once
// The code generator's one entry: a parsed component to the text of its Rust module, with the
// module's line map and the source spans of the view's embedded expressions.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codegen/asset_source.hpp"
#include "codegen/interface.hpp"
#include "codegen/source_map.hpp"
#include "component/model.hpp"
#include "support/result.hpp"

namespace kovix::codegen {

struct TranspileInput {
  const component::ComponentFile& component;
  std::string name;                                 // gives the function's snake and the props' pascal name
  std::optional<std::string> theme;                 // the project's theme struct name
  std::optional<std::filesystem::path> assets_dir;  // where asset paths are resolved
  const InterfaceMap& interfaces;                   // other components and the built-in widgets, by tag
  std::size_t baked_text_limit = kMaxModuleBakedBytes;  // bytes of baked asset text the module may hold
};

struct TranspileOutput {
  std::string code;                        // always ends with a line end
  std::vector<std::string> preview_names;  // as parsed, in file order
  LineMap line_map;                        // one entry per line of `code`
  std::vector<SourceSpan> spans;           // in module order
  bool has_props = false;                  // a Props block was found and closed
  // The offset in `code` where the component function's [logic] statements end and the
  // generator's own code for the view begins.
  std::size_t logic_end = 0;
};

inline constexpr std::string_view kEmptyNameError =
    "component name is empty or has no valid identifier characters";

// Fails only when the name has no identifier character. Reads KOVIX_HOT_RELOAD_BUILD (when
// [logic] is not empty) and, through the asset emitters, the files the view names.
Result<TranspileOutput, std::string> transpile_component(const TranspileInput& input);

// The component function's name and the props struct's name in the module generated for `name`.
std::string component_function_name(std::string_view name);
std::string props_type_name(std::string_view name);

// "<NAME>_PREVIEW_ENTRIES" with the snake name upper-cased.
std::string preview_entries_name(std::string_view name);

// The text without every leading and trailing double quote.
std::string_view trim_quotes(std::string_view text);

}  // namespace kovix::codegen
