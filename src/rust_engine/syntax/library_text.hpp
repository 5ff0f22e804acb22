#pragma once
// The library's sources (the standard library's above all) use syntax of unstable features that the
// grammar does not take, and its error recovery then loses much of the file around it: an attribute
// on a parenthesized expression turns the rest of `boxed.rs` into one broken impl. Such files are
// parsed from a copy of their text with exactly the bytes the grammar cannot take turned to blanks,
// so every byte offset and line stays the file's.

#include <string>

namespace kovix::rust_engine {

// Blanks, in place, in code outside literals and comments:
//   `~const ` in a bound                  (`T: ~const Clone`)
//   `const` after an impl's generics      (`impl<T> const Default for S`)
//   `box` before an expression or pattern (`box x`)
//   `auto` before `trait`                 (`pub unsafe auto trait Send`)
//   attributes right after `(` or `,` of a parenthesized or tuple expression, outside macro
//   token trees (`(#[rustc_box] Box::new(x))`); those on call arguments, tuple fields and
//   parameters the grammar takes, and they stay.
// None of these is Rust that the grammar reads; everything else keeps its bytes. Line breaks stay.
// For files nobody edits: a workspace file keeps its real text, for its own diagnostics.
void blank_unstable_syntax(std::string& text);

// The text a library file is parsed from: `text` with blank_unstable_syntax applied.
std::string library_text_for_parse(std::string text);

}  // namespace kovix::rust_engine
