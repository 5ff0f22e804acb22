#pragma once
// The names the generator makes for itself in a generated module, beside the names it takes from
// the component (the `[logic]` code, the props, the style constants). Every generated local and
// item is spelt with one of the shapes below, so that tools reading the module (completion) can
// tell the two apart.

#include <cstddef>
#include <string>
#include <string_view>

namespace kovix::codegen {

// Every local of the generator's own (element bindings, children lists, slots, canvas sizes, asset
// sources) starts with this; a component's Rust code is not expected to.
inline constexpr std::string_view kGeneratedPrefix = "__";
// A name captured by a generated `move` closure is cloned into this name plus the suffix.
inline constexpr std::string_view kMovedNameSuffix = "_rsx_mv";
// The component function's parameter holding the caller's props, of the struct the module declares
// for the component's `Props`.
inline constexpr std::string_view kPropsParameter = "props";
// "<NAME>_PREVIEW_ENTRIES": the table of a component's previews.
inline constexpr std::string_view kPreviewEntriesSuffix = "_PREVIEW_ENTRIES";
// "<name>_preview_<n>": the function of a component's n-th preview.
inline constexpr std::string_view kPreviewFunctionInfix = "_preview_";
// "<prefix>_<n>": the static holding a function's n-th baked image or SVG.
inline constexpr std::string_view kBakedImagePrefix = "BAKED_IMG";
inline constexpr std::string_view kBakedSvgPrefix = "BAKED_SVG";

// "<snake>_preview_<index>".
std::string preview_function_name(std::string_view snake, std::size_t index);
// "<prefix>_<index>".
std::string baked_static_name(std::string_view prefix, std::size_t index);

// True for a name of one of the shapes above: a name the generator made, which the component's
// own code never wrote.
bool is_generated_name(std::string_view name);

}  // namespace kovix::codegen
