#pragma once
// Rust token trees for declarative macros: a hand-written lexer that turns text into a flat list of
// tokens whose delimiters know their partners, so that a group is a range of the list.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kovix::rust_engine {

enum class TokenKind : std::uint8_t { kIdent, kLifetime, kLiteral, kPunct, kOpen, kClose };

struct MacroToken {
  std::string_view text;      // into the lexed text, or into the stream's own strings (doc literals)
  std::uint32_t offset = 0;   // byte of the token in the lexed text; a doc comment's tokens: the comment's
  std::uint32_t partner = 0;  // a delimiter: the index of its matching one
  TokenKind kind = TokenKind::kPunct;
  bool inner_doc = false;
  // A doc comment is lexed as the attribute it stands for (`#`, `!` when inner, `[`, `doc`, `=`, a
  // string literal, `]`); each of those tokens holds the comment as written, so that a printer can
  // write the comment back when the attribute comes out whole.
  std::string_view doc_comment;

  // A punctuation or delimiter token spelled `s`.
  bool is(std::string_view s) const {
    return (kind == TokenKind::kPunct || kind == TokenKind::kOpen || kind == TokenKind::kClose) && text == s;
  }
  bool is_ident(std::string_view s) const { return kind == TokenKind::kIdent && text == s; }
};

struct TokenStream {
  std::vector<MacroToken> tokens;
  std::vector<std::unique_ptr<std::string>> owned;  // the string literals of doc comments
};

// How deep delimiters may nest in a macro's definition or call: the matcher and transcriber recurse
// once per level.
inline constexpr std::uint32_t kMaxMacroNesting = 256;

// The tokens of `text`; none when a literal or block comment is unterminated, a delimiter is
// unbalanced, or groups nest deeper than `max_depth`. With `first_tree_only`, the text must start with
// a delimiter and lexing stops at its matching close (what follows may be anything).
std::optional<TokenStream> lex_token_trees(std::string_view text, std::uint32_t max_depth = kMaxMacroNesting,
                                           bool first_tree_only = false);

// The length of the longest Rust operator at the start of `text` (0 when it starts with none).
std::size_t punct_length(std::string_view text);

// Whether an identifier is a keyword that cannot start or continue a path (`self`, `Self`, `super`
// and `crate` can).
bool is_strict_keyword(std::string_view ident);

}  // namespace kovix::rust_engine
