#pragma once
// What ties a generated module back to its component: the line map (for every generated line, the
// component line it came from) and the source spans of the view's embedded Rust expressions.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kovix::codegen {

// One entry per line of the generated module, in line order: the 0-based component line the
// generated line came from, or none for a line the generator made up (header, declarations).
using LineMap = std::vector<std::optional<std::uint32_t>>;

// A piece of component text copied unchanged into the module; all offsets and lengths in bytes.
struct SourceSpan {
  std::uint32_t source_offset = 0;     // where the piece begins in the component text
  std::uint32_t length = 0;            // its length in the component text
  std::uint32_t generated_offset = 0;  // where the copy begins in the module text
  friend bool operator==(const SourceSpan&, const SourceSpan&) = default;
};

// The line map's file form (extension "rs.map"): a JSON array of numbers and nulls, without spaces
// and without a line end: "[null,null,7,null]".
inline std::string line_map_json(const LineMap& map) {
  std::string out = "[";
  for (std::size_t i = 0; i < map.size(); ++i) {
    if (i > 0) out += ',';
    out += map[i] ? std::to_string(*map[i]) : std::string("null");
  }
  out += ']';
  return out;
}

}  // namespace kovix::codegen
