#pragma once
// Semantic tokens of the markup: element tags, style-class references and `$` signal references.
// `[logic]` code is left to the editor's own Rust colouring.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace kovix::features {

// Indexes into the token-type legend the server announces.
inline constexpr std::uint32_t kTokenKeyword = 0;   // built-in element tag
inline constexpr std::uint32_t kTokenFunction = 1;  // any other element tag (a component)
inline constexpr std::uint32_t kTokenClass = 2;     // "@name"
inline constexpr std::uint32_t kTokenVariable = 3;  // "$name"

struct SemanticToken {
  std::uint32_t line = 0;
  std::uint32_t start = 0;   // UTF-16 column
  std::uint32_t length = 0;  // UTF-16 code units
  std::uint32_t type = 0;
  friend bool operator==(const SemanticToken&, const SemanticToken&) = default;
};

// Appends the token covering bytes [byte_start, byte_start + byte_length) of one line's text.
void push_token(std::vector<SemanticToken>& tokens, std::uint32_t line, std::string_view line_text,
                std::size_t byte_start, std::size_t byte_length, std::uint32_t type);

// The tokens of a whole text, sorted by position and delta-encoded as the protocol wants: five
// numbers per token (line delta, start delta, length, type, modifiers = 0).
std::vector<std::uint32_t> semantic_tokens(std::string_view text);

}  // namespace kovix::features
