#pragma once
// How symbols are shown in hovers and completion lists: their signature and doc comment.

#include <optional>
#include <string>
#include <string_view>

#include "rust_engine/sema/semantics.hpp"

namespace kovix::rust_engine {

// The declaration as one line of Rust: `pub fn f(a: i32) -> u8`, `let x: Point`, `field: Type`.
std::string symbol_signature(const Semantics& sema, const Symbol& symbol);
// A declaration's text up to its body as a signature reads: attributes left out, white space
// folded, no `;` or `{` at its end, and no where clause that only says `Self: Sized`.
std::string shown_signature(std::string_view source);
// The doc comment above the declaration as Markdown, empty when it has none.
std::string symbol_doc(const Semantics& sema, const Symbol& symbol);
// A doc comment's text as editors show Markdown: its Rust examples (code blocks without a language,
// or with only the attributes examples take) are marked `rust`, without the lines they hide.
std::string doc_markdown(std::string_view doc);

}  // namespace kovix::rust_engine

namespace kovix::rust_engine {

// What a call expression calls, and whether it is written as a method call (`x.f()`), whose
// receiver takes the `self` parameter.
struct Callee {
  Symbol symbol;
  bool method_syntax = false;
};
std::optional<Callee> resolve_callee(const Semantics& sema, const FileView& view, TSNode call);

}  // namespace kovix::rust_engine
