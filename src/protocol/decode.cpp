#include "protocol/decode.hpp"

#include <cmath>
#include <cstdio>
#include <limits>

#include "protocol/uri.hpp"
#include "support/number.hpp"
#include "support/unicode.hpp"

namespace kovix::lsp {

namespace {

struct CodeRange {
  char32_t first;
  char32_t last;
};

bool in_ranges(char32_t c, std::initializer_list<CodeRange> ranges) {
  for (const CodeRange& r : ranges) {
    if (c >= r.first && c <= r.last) return true;
  }
  return false;
}

// Format characters (Cf), private use (Co), surrogates (Cs) and the noncharacters, which Rust's
// Debug writes as \u{..} escapes. Unassigned code points are not tracked: they print as they are.
bool is_format_or_private(char32_t c) {
  return in_ranges(c, {{0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},
                       {0x070F, 0x070F},   {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x180E, 0x180E},
                       {0x200B, 0x200F},   {0x202A, 0x202E},   {0x2060, 0x2064},   {0x2066, 0x206F},
                       {0xD800, 0xF8FF},   {0xFDD0, 0xFDEF},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},
                       {0x110BD, 0x110BD}, {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3},
                       {0x1D173, 0x1D17A}, {0xE0001, 0xE0001}, {0xE0020, 0xE007F}, {0xF0000, 0x10FFFF}}) ||
         (c & 0xFFFE) == 0xFFFE;
}

// Combining marks that extend the preceding grapheme; Rust's Debug escapes these too so that
// they cannot attach to the quote. The common combining blocks are covered.
bool is_grapheme_extend(char32_t c) {
  return in_ranges(c,
                   {{0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x05BF, 0x05BF},  {0x05C1, 0x05C2},
                    {0x05C4, 0x05C5}, {0x05C7, 0x05C7}, {0x0610, 0x061A}, {0x064B, 0x065F},  {0x0670, 0x0670},
                    {0x06D6, 0x06DC}, {0x06DF, 0x06E4}, {0x06E7, 0x06E8}, {0x06EA, 0x06ED},  {0x1AB0, 0x1AFF},
                    {0x1DC0, 0x1DFF}, {0x200C, 0x200C}, {0x20D0, 0x20F0}, {0x302A, 0x302F},  {0x3099, 0x309A},
                    {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F}, {0xFF9E, 0xFF9F}, {0xE0100, 0xE01EF}});
}

bool needs_unicode_escape(char32_t c) {
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
  if (c > 0x7F && is_white_space(c)) return true;  // separators other than the space
  return is_format_or_private(c) || is_grapheme_extend(c);
}

std::string integer_text(std::int64_t v) { return "integer `" + std::to_string(v) + "`"; }
std::string integer_text(std::uint64_t v) { return "integer `" + std::to_string(v) + "`"; }

// Reads an integer JSON value as a wide signed or unsigned number; floats are not integers.
template <typename Target>
bool decode_integer(const Json& j, Target& out, Decoder& d, std::string_view expected) {
  constexpr auto lo = std::numeric_limits<Target>::min();
  constexpr auto hi = std::numeric_limits<Target>::max();
  if (j.is_number_unsigned()) {
    const auto v = j.get<std::uint64_t>();
    if (v > static_cast<std::uint64_t>(hi)) return d.fail(invalid_value_message(integer_text(v), expected));
    out = static_cast<Target>(v);
    return true;
  }
  if (j.is_number_integer()) {
    const auto v = j.get<std::int64_t>();
    if (v < static_cast<std::int64_t>(lo) ||
        (v > 0 && static_cast<std::uint64_t>(v) > static_cast<std::uint64_t>(hi))) {
      return d.fail(invalid_value_message(integer_text(v), expected));
    }
    out = static_cast<Target>(v);
    return true;
  }
  return d.invalid_type(j, expected);
}

std::string float_text(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  return format_f64_json(v);
}

}  // namespace

std::string rust_debug_string(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  for (auto [c, offset, length] : Utf8Chars(text)) {
    switch (c) {
      case U'"':
        out += "\\\"";
        continue;
      case U'\\':
        out += "\\\\";
        continue;
      case U'\0':
        out += "\\0";
        continue;
      case U'\t':
        out += "\\t";
        continue;
      case U'\r':
        out += "\\r";
        continue;
      case U'\n':
        out += "\\n";
        continue;
      default:
        break;
    }
    if (needs_unicode_escape(c)) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(c));
      out += buf;
    } else {
      append_utf8(out, c);
    }
  }
  out.push_back('"');
  return out;
}

std::string describe_found(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    case Json::value_t::number_unsigned:
      return integer_text(value.get<std::uint64_t>());
    case Json::value_t::number_integer:
      return integer_text(value.get<std::int64_t>());
    case Json::value_t::number_float:
      return "floating point `" + float_text(value.get<double>()) + "`";
    case Json::value_t::string:
      return "string " + rust_debug_string(value.get_ref<const std::string&>());
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    case Json::value_t::binary:
      return "byte array";
    case Json::value_t::discarded:
      break;
  }
  return "null";
}

std::string invalid_type_message(const Json& found, std::string_view expected) {
  return "invalid type: " + describe_found(found) + ", expected " + std::string(expected);
}

bool Decoder::invalid_type(const Json& found, std::string_view expected) {
  if (!quiet) error = invalid_type_message(found, expected);
  return false;
}

std::string invalid_value_message(std::string_view found, std::string_view expected) {
  return "invalid value: " + std::string(found) + ", expected " + std::string(expected);
}

std::string invalid_length_message(std::size_t length, std::string_view expected) {
  return "invalid length " + std::to_string(length) + ", expected " + std::string(expected);
}

std::string missing_field_message(std::string_view name) {
  return "missing field `" + std::string(name) + "`";
}

std::string untagged_mismatch_message(std::string_view enum_name) {
  return "data did not match any variant of untagged enum " + std::string(enum_name);
}

std::string struct_with_elements(std::string_view record, std::size_t count) {
  return "struct " + std::string(record) + " with " + std::to_string(count) +
         (count == 1 ? " element" : " elements");
}

bool from_json(const Json& j, bool& out, Decoder& d) {
  if (!j.is_boolean()) return d.invalid_type(j, "a boolean");
  out = j.get<bool>();
  return true;
}

bool from_json(const Json& j, std::string& out, Decoder& d) {
  if (!j.is_string()) return d.invalid_type(j, "a string");
  out = j.get_ref<const std::string&>();
  return true;
}

bool from_json(const Json& j, std::uint32_t& out, Decoder& d) { return decode_integer(j, out, d, "u32"); }

bool from_json(const Json& j, std::int32_t& out, Decoder& d) { return decode_integer(j, out, d, "i32"); }

bool from_json(const Json& j, float& out, Decoder& d) {
  if (!j.is_number()) return d.invalid_type(j, "f32");
  out = static_cast<float>(j.get<double>());
  return true;
}

bool from_json(const Json& j, Json& out, Decoder&) {
  out = j;
  return true;
}

bool from_json(const Json& j, std::array<std::uint32_t, 2>& out, Decoder& d) {
  constexpr std::string_view kExpected = "an array of length 2";
  if (!j.is_array()) return d.invalid_type(j, kExpected);
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (i >= j.size()) return d.fail(invalid_length_message(i, kExpected));
    if (!from_json(j[i], out[i], d)) return false;
  }
  if (j.size() > out.size()) return d.fail(invalid_length_message(j.size(), "fewer elements in array"));
  return true;
}

bool decode_uri(const Json& j, std::string& out, Decoder& d) {
  if (!from_json(j, out, d)) return false;
  if (auto fault = uri_syntax_error(out)) return d.fail(std::move(*fault));
  return true;
}

}  // namespace kovix::lsp
