#pragma once
// Compact JSON text for outgoing messages, written the way the Rust protocol stack writes it:
// object keys in ascending byte order, no white space, only the quotation mark, the backslash and
// control characters escaped (other characters as their UTF-8 bytes), floats in their shortest
// round-trip form ("1.0", "0.1", "1e21"). Invalid UTF-8 in a string is written as U+FFFD; writing
// never throws.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace kovix::lsp {

void append_json(std::string& out, const nlohmann::json& value);
std::string write_json(const nlohmann::json& value);

// A value already written as compact JSON text, copied as it is into the message that carries it.
// A large message may hold part of its text in pieces shared with other messages, which go out
// after `text` and before `tail` (the long list of diagnostics that a change's publications share);
// every other value is `text` alone.
struct JsonText {
  JsonText() = default;
  explicit JsonText(std::string written) : text(std::move(written)) {}
  std::string text;
  std::vector<std::shared_ptr<const std::string>> shared;
  std::string tail;
  std::size_t size() const;
  // The whole text in one piece.
  std::string whole() const;
  friend bool operator==(const JsonText&, const JsonText&) = default;
};
JsonText json_text(const nlohmann::json& value);

// The pieces of the writer, for the records that are written without a JSON tree.
void append_json_string(std::string& out, std::string_view text);  // quoted and escaped
void append_json_integer(std::string& out, std::int64_t value);
void append_json_unsigned(std::string& out, std::uint64_t value);
// The text of json_f32(value), without the detour through a JSON number.
void append_json_f32(std::string& out, float value);

// A JSON number that is written with the shortest digits of the 32-bit float (0.1f as 0.1, not
// 0.10000000149011612). A non-finite value becomes null.
nlohmann::json json_f32(float value);

}  // namespace kovix::lsp
