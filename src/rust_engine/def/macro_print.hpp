#pragma once
// Printing a macro's expansion: its tokens as Rust text, spaced as Rust is written, with the origin
// of every token written.

#include <cstdint>
#include <string_view>
#include <vector>

#include "rust_engine/def/macro_expand.hpp"
#include "rust_engine/def/macro_tokens.hpp"

namespace kovix::rust_engine {

// A token of an expansion before printing.
struct OutToken {
  std::string_view text;
  TokenKind kind = TokenKind::kPunct;
  ExpansionOrigin::From from = ExpansionOrigin::From::kDefinition;
  bool inner_doc = false;
  std::uint32_t source = 0;
  std::string_view doc_comment;
};

// The text of `tokens`: a space between two tokens except where Rust is written without one, never
// two tokens joined into another, a line break after each top-level `;`, item and attribute, doc
// comments written back as comments on lines of their own.
MacroExpansion print_expansion(const std::vector<OutToken>& tokens);

}  // namespace kovix::rust_engine
