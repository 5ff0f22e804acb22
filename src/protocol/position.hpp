#pragma once
// The protocol's Position and Range.

#include <cstdint>

namespace kovix::lsp {

struct Position {
  std::uint32_t line = 0;       // 0-based
  std::uint32_t character = 0;  // UTF-16 code units from the start of the line, not bytes
  friend auto operator<=>(const Position&, const Position&) = default;
};

struct Range {
  Position start;
  Position end;
  friend bool operator==(const Range&, const Range&) = default;
};

}  // namespace kovix::lsp
