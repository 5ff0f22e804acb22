#include "support/rust_literal.hpp"

#include "support/unicode.hpp"

namespace kovix::support {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<DecodedLiteral> decode_rust_string_literal(std::string_view literal) {
  if (literal.empty() || literal.front() != '"') return std::nullopt;
  DecodedLiteral out;
  std::size_t i = 1;
  while (i < literal.size()) {
    const char c = literal[i];
    if (c == '"') {
      out.length = i + 1;
      return out;
    }
    if (c != '\\') {
      out.value += c;
      ++i;
      continue;
    }
    if (i + 1 >= literal.size()) return std::nullopt;
    const char e = literal[i + 1];
    i += 2;
    switch (e) {
      case 'n':
        out.value += '\n';
        break;
      case 't':
        out.value += '\t';
        break;
      case 'r':
        out.value += '\r';
        break;
      case '0':
        out.value += '\0';
        break;
      case '"':
        out.value += '"';
        break;
      case '\'':
        out.value += '\'';
        break;
      case '\\':
        out.value += '\\';
        break;
      case 'x': {
        if (i + 2 > literal.size()) return std::nullopt;
        const int high = hex_value(literal[i]);
        const int low = hex_value(literal[i + 1]);
        if (high < 0 || high > 7 || low < 0) return std::nullopt;
        out.value += static_cast<char>(high * 16 + low);
        i += 2;
        break;
      }
      case 'u': {
        if (i >= literal.size() || literal[i] != '{') return std::nullopt;
        char32_t code = 0;
        std::size_t digits = 0;
        ++i;
        while (i < literal.size() && literal[i] != '}') {
          if (literal[i] == '_') {
            ++i;
            continue;
          }
          const int v = hex_value(literal[i]);
          if (v < 0 || ++digits > 6) return std::nullopt;
          code = code * 16 + static_cast<char32_t>(v);
          ++i;
        }
        if (i >= literal.size() || digits == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
          return std::nullopt;
        ++i;
        append_utf8(out.value, code);
        break;
      }
      case '\n': {
        // A line continuation: the line feed and the white space after it are no part of the value.
        while (i < literal.size() &&
               (literal[i] == ' ' || literal[i] == '\t' || literal[i] == '\n' || literal[i] == '\r'))
          ++i;
        break;
      }
      default:
        return std::nullopt;
    }
  }
  return std::nullopt;
}

}  // namespace kovix::support
