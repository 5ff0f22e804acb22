#pragma once
// Where the comments and literals of Rust text end, read as the compiler's lexer reads them: line
// comments, nested block comments, string, byte string and C string literals with their escapes,
// raw strings with their hashes, and character literals of any UTF-8 character or escape. Every
// walk over Rust text that must not read brackets, quotes or words inside these uses this one.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kovix::support {

enum class RustTextKind : std::uint8_t {
  kNone,       // nothing starts here
  kComment,    // `// ...` up to its line feed, `/* ... */` with the ones nested in it
  kString,     // "...", b"...", c"..."
  kRawString,  // r"...", r#"..."#, br"...", cr"..."
  kCharacter,  // 'x', '\'', '\u{e9}', 'é', b'x'
  kLifetime,   // 'a, 'outer: only when asked for
};

struct RustTextOptions {
  // A quote that begins no character literal begins a lifetime or a label: skip it with its name.
  // Off, nothing starts at such a quote and the caller reads the name as a word.
  bool lifetimes = false;
  // Off, "//" starts nothing: for Rust code set in one line of other text (a view element's
  // attribute), where a line comment would hide the text's own closers after it.
  bool line_comments = true;
};

struct RustTextSpan {
  std::size_t end = 0;  // just past what starts here; the start itself when the kind is kNone
  RustTextKind kind = RustTextKind::kNone;
  bool closed = true;  // false for a block comment, string or raw string the text ends inside
};

namespace detail {
RustTextSpan rust_text_at(std::string_view text, std::size_t at, RustTextOptions options);
}  // namespace detail

// What starts at byte `at` of `text`. An unclosed block comment, string or raw string runs to the
// end of the text; a quote whose character literal does not close on its line starts none. The
// prefixes of `r"..."`, `b'x'` and the like count only where no identifier ends just before them.
inline RustTextSpan rust_text_at(std::string_view text, std::size_t at, RustTextOptions options = {}) {
  // Most bytes start nothing: answer those without a call.
  if (at >= text.size()) return {at};
  const char c = text[at];
  if (c != '/' && c != '"' && c != '\'' && c != 'r' && c != 'b' && c != 'c') return {at};
  return detail::rust_text_at(text, at, options);
}

// The end of the comment or literal that starts at byte `at`, or `at` when none starts there.
inline std::size_t skip_literal_or_comment(std::string_view text, std::size_t at,
                                           RustTextOptions options = {}) {
  return rust_text_at(text, at, options).end;
}

}  // namespace kovix::support
