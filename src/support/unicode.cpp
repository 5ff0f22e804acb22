/*
 * Decodes UTF-8 one character at a time, and every other walk here is built on that step.
 * decode_utf8 turns a malformed, overlong, surrogate, out-of-range or truncated sequence into
 * U+FFFD of length 1, so each loop advances at least one byte and stops at the text's end.
 * Validation and repair tell such a fault from a U+FFFD written in the text. Trimming and
 * splitting test each decoded code point against White_Space, and the UTF-16 count adds one or two
 * units per character.
 */
#include "support/unicode.hpp"

namespace kovix {

bool equals_ignore_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // Only 'A' to 'Z' are lowered, so the bytes of a multibyte letter must match exactly: "É" and
  // "é" differ.
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

Utf8Char decode_utf8(std::string_view text, std::size_t offset) {
  const auto n = text.size();
  if (offset >= n) return {kReplacementChar, 1};
  const auto b0 = static_cast<unsigned char>(text[offset]);
  if (b0 < 0x80) return {b0, 1};

  std::size_t len;
  char32_t cp;
  char32_t min;
  // Lead bytes 0xC0 and 0xC1 fall to the else branch because they could only spell code points
  // below 0x80, as do 0xF5 and up and stray continuation bytes; `min` catches the overlong forms
  // these ranges still let through.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return {kReplacementChar, 1};
  }
  if (offset + len > n) return {kReplacementChar, 1};
  for (std::size_t i = 1; i < len; ++i) {
    const auto b = static_cast<unsigned char>(text[offset + i]);
    if ((b & 0xC0) != 0x80) return {kReplacementChar, 1};
    // Each continuation byte adds six bits: for C3 A9, cp starts at 0x03 and becomes (0x03 << 6) |
    // 0x29 = 0xE9.
    cp = (cp << 6) | (b & 0x3F);
  }
  // E0 80 80 gives 0, below min; F4 90 80 80 gives 0x110000; ED A0 80 gives the surrogate 0xD800;
  // each is a fault.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {kReplacementChar, 1};
  return {cp, len};
}

std::size_t utf8_length(char32_t c) {
  if (c < 0x80) return 1;
  if (c < 0x800) return 2;
  if (c < 0x10000) return 3;
  return 4;
}

void append_utf8(std::string& out, char32_t c) {
  // Surrogates and values past U+10FFFF are written as U+FFFD, so the output stays well-formed.
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = kReplacementChar;
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

namespace {
// A replacement character that decode_utf8 produced for a fault, not one spelled in the text.
bool is_fault(std::string_view text, std::size_t offset, const Utf8Char& c) {
  // A U+FFFD spelled in the text decodes with length 3, and an ASCII byte never decodes to it, so
  // length 1 on a byte of 0x80 or more can only be a fault.
  return c.code_point == kReplacementChar && c.length == 1 &&
         static_cast<unsigned char>(text[offset]) >= 0x80;
}
}  // namespace

bool is_valid_utf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    Utf8Char c = decode_utf8(text, i);
    if (is_fault(text, i, c)) return false;
    i += c.length;
  }
  return true;
}

std::string to_valid_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    Utf8Char c = decode_utf8(text, i);
    // Each fault consumes one byte, so a truncated E2 82 becomes two U+FFFD, one per byte.
    if (is_fault(text, i, c)) {
      append_utf8(out, kReplacementChar);
    } else {
      out.append(text.substr(i, c.length));
    }
    i += c.length;
  }
  return out;
}

bool is_char_boundary(std::string_view text, std::size_t offset) {
  // The text's length counts as a boundary, so empty text has one at 0; any offset past the length
  // is none.
  if (offset == 0 || offset == text.size()) return true;
  if (offset > text.size()) return false;
  return (static_cast<unsigned char>(text[offset]) & 0xC0) != 0x80;
}

bool is_white_space(char32_t c) {
  if (c <= 0x20) return c == 0x20 || (c >= 0x09 && c <= 0x0D);
  if (c < 0x85) return false;
  switch (c) {
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

std::string_view trim_start(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    Utf8Char c = decode_utf8(text, i);
    if (!is_white_space(c.code_point)) break;
    i += c.length;
  }
  return text.substr(i);
}

std::string_view trim_end(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0) {
    std::size_t start = end - 1;
    // Step back over at most three continuation bytes to a possible lead byte; if the character
    // decoded there does not end exactly at `end`, as with a stray continuation byte, trimming
    // stops. For "a" C2 A0, start moves from 2 to 1, U+00A0 decodes with length 2, and end becomes
    // 1.
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80 && end - start < 4) {
      --start;
    }
    Utf8Char c = decode_utf8(text, start);
    if (start + c.length != end || !is_white_space(c.code_point)) break;
    end = start;
  }
  return text.substr(0, end);
}

std::string_view trim(std::string_view text) { return trim_end(trim_start(text)); }

std::vector<std::string_view> split_white_space(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t start = std::string_view::npos;
  std::size_t i = 0;
  while (i < text.size()) {
    Utf8Char c = decode_utf8(text, i);
    if (is_white_space(c.code_point)) {
      if (start != std::string_view::npos) out.push_back(text.substr(start, i - start));
      start = std::string_view::npos;
    } else if (start == std::string_view::npos) {
      start = i;
    }
    i += c.length;
  }
  if (start != std::string_view::npos) out.push_back(text.substr(start));
  return out;
}

std::size_t utf16_length(std::string_view text) {
  std::size_t units = 0;
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      ++units;
      ++i;
      continue;
    }
    Utf8Char c = decode_utf8(text, i);
    // Characters above U+FFFF take a surrogate pair; each invalid byte counts as one unit for its
    // U+FFFD.
    units += utf16_length(c.code_point);
    i += c.length;
  }
  return units;
}

}  // namespace kovix
