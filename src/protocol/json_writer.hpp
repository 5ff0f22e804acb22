#pragma once
// Compact JSON text for outgoing messages, written the way the Rust protocol stack writes it:
// object keys in ascending byte order, no white space, only the quotation mark, the backslash and
// control characters escaped (other characters as their UTF-8 bytes), floats in their shortest
// round-trip form ("1.0", "0.1", "1e21"). Invalid UTF-8 in a string is written as U+FFFD; writing
// never throws.

#include <nlohmann/json.hpp>
#include <string>

namespace kovix::lsp {

void append_json(std::string& out, const nlohmann::json& value);
std::string write_json(const nlohmann::json& value);

// A JSON number that is written with the shortest digits of the 32-bit float (0.1f as 0.1, not
// 0.10000000149011612). A non-finite value becomes null.
nlohmann::json json_f32(float value);

}  // namespace kovix::lsp
