/*
 * Turns nlohmann JSON trees and single raw values into compact JSON text appended to a caller's
 * string. append_json recurses through arrays and objects and sends every string and object key
 * through append_json_string, which escapes the quotation mark, the backslash and control
 * characters, and writes U+FFFD for any byte that begins no valid UTF-8 character. Integers are
 * written by std::to_chars, and non-finite floats become null. JsonText holds written text as
 * `text`, then shared pieces, then `tail`, and size and whole both read them in that order.
 */
#include "protocol/json_writer.hpp"

#include <charconv>
#include <cmath>
#include <cstring>

#include "support/number.hpp"
#include "support/unicode.hpp"

namespace kovix::lsp {

namespace {

constexpr char kHex[] = "0123456789abcdef";

// Whether the 8 bytes are all ASCII that a JSON string holds as it is: none is a control
// character, a quotation mark, a backslash or a byte of a multi-byte character.
bool plain_ascii_word(const char* bytes) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
  std::uint64_t w;
  std::memcpy(&w, bytes, sizeof w);
  auto has_zero_byte = [](std::uint64_t v) { return (v - kOnes) & ~v & kHighs; };
  // Each term sets the high bit of a flagged byte: the first for bytes of 0x80 and up, the second
  // for bytes below 0x20 (subtracting 0x20 borrows into the high bit), and the XOR terms for bytes
  // equal to '"' or '\\'.
  const std::uint64_t special = (w & kHighs) | ((w - 0x20 * kOnes) & ~w & kHighs) |
                                has_zero_byte(w ^ ('"' * kOnes)) | has_zero_byte(w ^ ('\\' * kOnes));
  return special == 0;
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
  out.push_back('"');
  // Bytes that go out as they are gather into runs, appended at once.
  std::size_t run = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    // The fast path needs eight bytes left, because plain_ascii_word reads exactly eight. Shorter
    // tails and flagged words fall through to the byte-by-byte checks.
    if (i + 8 <= text.size() && plain_ascii_word(text.data() + i)) {
      i += 8;
      continue;
    }
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte >= 0x20 && byte < 0x80 && byte != '"' && byte != '\\') {
      ++i;
      continue;
    }
    if (byte >= 0x80) {
      const Utf8Char c = decode_utf8(text, i);
      // A valid character is kept as its raw bytes, including a genuine U+FFFD, which decodes from
      // EF BF BD with length 3. Only the replacement code point with length 1 marks a byte that
      // begins no UTF-8 character.
      if (c.code_point != kReplacementChar || c.length != 1) {
        i += c.length;
        continue;
      }
    }
    // The pending run of unchanged bytes must be flushed before the escape, so the output keeps
    // the input's byte order.
    out.append(text.data() + run, i - run);
    switch (byte) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (byte < 0x20) {
          out += "\\u00";
          out.push_back(kHex[byte >> 4]);
          out.push_back(kHex[byte & 0xF]);
        } else {
          append_utf8(out, kReplacementChar);  // a byte that begins no UTF-8 character
        }
    }
    // The escaped byte is consumed, and the next run starts just after it.
    ++i;
    run = i;
  }
  // This appends whatever run is still pending, which is the whole text when nothing needed
  // escaping.
  out.append(text.data() + run, text.size() - run);
  out.push_back('"');
}

namespace {

template <typename Int>
void append_integer(std::string& out, Int value) {
  // 24 bytes hold the longest 64-bit value: INT64_MIN is 20 characters with its sign, and
  // UINT64_MAX is 20 digits. So to_chars cannot run out of room, and `ec` can go unchecked.
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, end);
}

}  // namespace

void append_json_integer(std::string& out, std::int64_t value) { append_integer(out, value); }
void append_json_unsigned(std::string& out, std::uint64_t value) { append_integer(out, value); }

void append_json_f32(std::string& out, float value) {
  if (std::isfinite(value)) {
    out += format_f32_json_as_f64(value);
  } else {
    out += "null";
  }
}

void append_json(std::string& out, const nlohmann::json& value) {
  using Type = nlohmann::json::value_t;
  switch (value.type()) {
    case Type::null:
    case Type::discarded:
      out += "null";
      break;
    case Type::boolean:
      out += value.get<bool>() ? "true" : "false";
      break;
    case Type::number_integer:
      append_integer(out, value.get<std::int64_t>());
      break;
    case Type::number_unsigned:
      append_integer(out, value.get<std::uint64_t>());
      break;
    case Type::number_float: {
      double d = value.get<double>();
      // JSON has no infinity or NaN, so these values are written as null.
      if (std::isfinite(d)) {
        out += format_f64_json(d);
      } else {
        out += "null";
      }
      break;
    }
    case Type::string:
      append_json_string(out, value.get_ref<const std::string&>());
      break;
    case Type::array: {
      out.push_back('[');
      bool first = true;
      for (const auto& element : value) {
        if (!first) out.push_back(',');
        first = false;
        append_json(out, element);
      }
      out.push_back(']');
      break;
    }
    case Type::object: {
      // nlohmann's object is a std::map over std::string: iteration is in ascending byte order.
      out.push_back('{');
      bool first = true;
      for (const auto& [key, element] : value.get_ref<const nlohmann::json::object_t&>()) {
        if (!first) out.push_back(',');
        first = false;
        append_json_string(out, key);
        out.push_back(':');
        append_json(out, element);
      }
      out.push_back('}');
      break;
    }
    case Type::binary:
      // Never built by this server; written as the array of its bytes.
      out.push_back('[');
      for (std::size_t i = 0; i < value.get_binary().size(); ++i) {
        // Every byte after the first is preceded by a comma, so [1,2,3] carries no trailing
        // separator.
        if (i) out.push_back(',');
        append_integer(out, static_cast<unsigned>(value.get_binary()[i]));
      }
      out.push_back(']');
      break;
  }
}

std::string write_json(const nlohmann::json& value) {
  std::string out;
  out.reserve(128);
  append_json(out, value);
  return out;
}

JsonText json_text(const nlohmann::json& value) { return JsonText{write_json(value)}; }

std::size_t JsonText::size() const {
  // The total covers all three parts, so whole() can reserve once before concatenating.
  std::size_t bytes = text.size() + tail.size();
  for (const auto& piece : shared) bytes += piece->size();
  return bytes;
}

std::string JsonText::whole() const {
  std::string out;
  out.reserve(size());
  out += text;
  for (const auto& piece : shared) out += *piece;
  out += tail;
  return out;
}

nlohmann::json json_f32(float value) {
  if (!std::isfinite(value)) return nullptr;
  // The double nearest to the float's shortest digits prints as those same digits.
  return parse_f64(format_f32_json(value)).value_or(static_cast<double>(value));
}

}  // namespace kovix::lsp
