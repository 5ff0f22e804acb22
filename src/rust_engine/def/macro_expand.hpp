#pragma once
// Declarative macros (`macro_rules!`): a definition's rules read once, and calls expanded by them into
// Rust source text with a map from every written token back to the text it came from.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kovix::rust_engine {

// Where a run of an expansion's text came from: the call's tokens (a fragment or `tt` the rule
// captured) or the definition's (tokens the rule's transcriber wrote).
struct ExpansionOrigin {
  enum class From : std::uint8_t { kCall, kDefinition };
  std::uint32_t start = 0, end = 0;  // bytes of the expansion text
  From from = From::kDefinition;
  std::uint32_t source = 0;  // byte offset of the same token in its own file's text
};

struct MacroExpansion {
  std::string text;                      // the expansion, as Rust source text
  std::vector<ExpansionOrigin> origins;  // one per token written, sorted by start
  std::uint32_t rule = 0;                // the index of the rule that matched
};

struct ExpandLimits {
  std::size_t max_output_bytes = 1 << 20;  // an expansion larger than this fails
  std::size_t max_steps = 1'000'000;       // matcher/transcriber work, so that no input can hang
};

// A `macro_rules!` definition read once, for many calls. Copies share the parsed rules.
class MacroRules {
 public:
  // `body`: the definition's rules with their outer delimiters, as written after `macro_rules! name`
  // (`{ (...) => { ... }; ... }` or `( ... );` forms: the text from the first delimiter through its
  // matching close). `base`: the byte offset of `body` in its file, added to every kDefinition origin.
  // None when the body is not a list of `matcher => transcriber` rules.
  static std::optional<MacroRules> parse(std::string_view body, std::uint32_t base);
  // Expands a call whose token tree (with its delimiters: `(...)`, `[...]` or `{...}`) is `call`,
  // found at byte `call_base` of its file (added to every kCall origin). `$crate` is written as
  // `dollar_crate` (the caller passes "crate", or "::name" for another crate). None when no rule
  // matches, or when a limit is hit.
  std::optional<MacroExpansion> expand(std::string_view call, std::uint32_t call_base,
                                       std::string_view dollar_crate, const ExpandLimits& limits = {}) const;
  std::size_t rule_count() const;

  struct Rules;

 private:
  std::shared_ptr<const Rules> rules_;
};

// The length of the token tree that starts `text` (a delimiter through its matching close, comments
// and literals skipped); none when `text` does not start with a delimiter or it is never closed. For
// finding a definition's body or a call's arguments in a file.
std::optional<std::uint32_t> token_tree_length(std::string_view text);

}  // namespace kovix::rust_engine
