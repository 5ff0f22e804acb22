#pragma once
// The arguments of the standard macros (`format!`, `println!`, `vec!`, `assert_eq!`, ...) are Rust
// expressions. The grammar reads them as token trees; here a file is read a second time with each
// such call's name and `!` blanked, so that `format!("{}", a.b())` reads as the tuple
// `("{}", a.b())` and `vec![x; n]` as an array, at the very same byte offsets. Implicit captures of
// format strings (`{name}`) are read from the string literals.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "rust_engine/syntax/syntax.hpp"
#include "rust_engine/syntax/text_range.hpp"

namespace kovix::rust_engine {

// A call of a standard macro as the second reading sees it.
struct MacroCall {
  std::string name;  // the macro's own name, without a path
  TextRange args;    // the delimited arguments, delimiters included
  TextRange call;    // from the macro's path to the closing delimiter
  friend bool operator==(const MacroCall&, const MacroCall&) = default;
};

// A file read with the standard macros' arguments as expressions. When the file calls none, `tree`
// is the file's own tree and `calls` is empty.
struct ExpandedFile {
  SyntaxTree tree;
  std::vector<MacroCall> calls;
};

// The calls of standard macros in the file's own tree, not those nested in their arguments, in
// order. Those of the trees read lately are kept, and a reparsed tree's made from its previous
// tree's where that one's are kept.
std::vector<MacroCall> outer_calls(const SyntaxTree& tree);

// The index of the format string among a macro's arguments (`write!(f, "...")`: 1); -1 for macros
// without one.
int format_string_index(std::string_view name);

ExpandedFile expand_standard_macros(const SyntaxTree& tree);
// The same reading, made from `previous`, the reading of `previous_text`: only the calls near the
// change between the two texts are read again (the whole text when the change reaches further).
ExpandedFile expand_standard_macros(const SyntaxTree& tree, std::string_view previous_text,
                                    const ExpandedFile& previous);

// The call whose arguments are exactly `args`, or null.
const MacroCall* call_with_args(const ExpandedFile& file, TextRange args);

// A name captured by a format string: `{name}`, `{name:>8}`, `{name:?}`; positional (`{0}`) and
// empty braces capture nothing, `{{` and `}}` are escapes.
struct Capture {
  TextRange range;  // the name's bytes in the file
  std::string name;
};
std::vector<Capture> format_captures(std::string_view literal, std::uint32_t literal_start);

}  // namespace kovix::rust_engine
