#pragma once
// Rust string literals read as the compiler reads them: the value a quoted literal in Rust code
// stands for, escapes and line continuations resolved.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kovix::support {

// The value of the string literal that starts at `literal` (at its opening quote) and its length in
// bytes; none when the text there is no complete, well-formed literal.
struct DecodedLiteral {
  std::string value;
  std::size_t length = 0;
};
std::optional<DecodedLiteral> decode_rust_string_literal(std::string_view literal);

}  // namespace kovix::support
