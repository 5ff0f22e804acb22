#pragma once
// Decoding of request and notification parameters into protocol records.
//
// Clients judge a server by the messages of its -32602 errors, and editors and their test suites
// compare them with the texts of the Rust protocol stack (serde deserializing the lsp-types
// records). The decoder therefore follows that stack's rules exactly: which JSON forms a record
// accepts, in which order members are checked, and the wording of every failure.
//
// Every record has `from_json(const Json&, T&, Decoder&)` (records.hpp); `parse_params` is the
// entry point for a whole params value.

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/rpc_error.hpp"
#include "support/result.hpp"

namespace kovix::lsp {

using Json = nlohmann::json;

// Where the value being decoded was read from. The members of a mixed-in record (a record whose
// members are written inline in its container's object, like the text document and position of
// HoverParams) are read from a buffered copy of the object, and a record in array form that has
// too many elements is reported differently there.
enum class Source : std::uint8_t { Direct, Buffered };

struct Decoder {
  Source source = Source::Direct;
  // Set while trying the alternatives of a choice, whose failures are never shown: the texts
  // of the type mismatches, the most frequent there, are then not built.
  bool quiet = false;
  std::string error;  // the first failure; decoding stops there

  bool fail(std::string message) {
    error = std::move(message);
    return false;
  }
  bool invalid_type(const Json& found, std::string_view expected);
};

// Texts of the failures.
std::string describe_found(const Json& value);         // "null", "boolean `true`", "integer `-1`", "map", ...
std::string rust_debug_string(std::string_view text);  // "\"a\\n\"": quoted and escaped like Rust's {:?}
std::string invalid_type_message(const Json& found, std::string_view expected);
std::string invalid_value_message(std::string_view found, std::string_view expected);
std::string invalid_length_message(std::size_t length, std::string_view expected);
std::string missing_field_message(std::string_view name);
std::string untagged_mismatch_message(std::string_view enum_name);
// "struct Position with 2 elements", "struct TextDocumentIdentifier with 1 element".
std::string struct_with_elements(std::string_view record, std::size_t count);

// Scalars. The expected kinds are named as the Rust types they stand for.
bool from_json(const Json& j, bool& out, Decoder& d);
bool from_json(const Json& j, std::string& out, Decoder& d);
bool from_json(const Json& j, std::uint32_t& out, Decoder& d);
bool from_json(const Json& j, std::int32_t& out, Decoder& d);
bool from_json(const Json& j, float& out, Decoder& d);
bool from_json(const Json& j, Json& out, Decoder& d);  // any value

// Two u32 in an array: the offsets of a signature's parameter label.
bool from_json(const Json& j, std::array<std::uint32_t, 2>& out, Decoder& d);

// A text that must be a URI reference by RFC 3986.
bool decode_uri(const Json& j, std::string& out, Decoder& d);

// Containers. All three are declared before any is defined so that each finds the others
// whatever the element type.
template <typename T>
bool from_json(const Json& j, std::optional<T>& out, Decoder& d);
template <typename T>
bool from_json(const Json& j, std::vector<T>& out, Decoder& d);
template <typename T>
bool from_json(const Json& j, std::map<std::string, T>& out, Decoder& d);

template <typename T>
bool from_json(const Json& j, std::optional<T>& out, Decoder& d) {
  if (j.is_null()) {
    out.reset();
    return true;
  }
  T value{};
  if (!from_json(j, value, d)) return false;
  out = std::move(value);
  return true;
}

template <typename T>
bool from_json(const Json& j, std::vector<T>& out, Decoder& d) {
  if (!j.is_array()) return d.invalid_type(j, "a sequence");
  out.clear();
  out.reserve(j.size());
  for (const Json& element : j) {
    T value{};
    if (!from_json(element, value, d)) return false;
    out.push_back(std::move(value));
  }
  return true;
}

template <typename T>
bool from_json(const Json& j, std::map<std::string, T>& out, Decoder& d) {
  if (!j.is_object()) return d.invalid_type(j, "a map");
  out.clear();
  for (auto it = j.begin(); it != j.end(); ++it) {
    T value{};
    if (!from_json(it.value(), value, d)) return false;
    out.emplace(it.key(), std::move(value));
  }
  return true;
}

// Decodes a request's params into the method's record, or gives the -32602 error whose message
// is the decoder's text alone.
template <typename T>
Result<T, RpcError> parse_params(const Json& params) {
  Decoder d;
  T out{};
  if (from_json(params, out, d)) return out;
  return Err(invalid_params_error(std::move(d.error)));
}

}  // namespace kovix::lsp
