#pragma once
// Byte ranges of a file's text and the engine's file identifiers.

#include <algorithm>
#include <cstdint>

namespace kovix::rust_engine {

// The engine's identifier of a file of its virtual file system.
using FileId = std::uint32_t;

// Files written by macro expansion have ids from here on: they belong to no virtual file system
// and have no path (def/expansion_store.hpp).
inline constexpr FileId kFirstExpansionFile = 0xC000'0000u;
inline bool is_expansion_file(FileId file) { return file >= kFirstExpansionFile && file != ~FileId{0}; }

// A half-open byte range [start, end) of a file's text.
struct TextRange {
  std::uint32_t start = 0;
  std::uint32_t end = 0;

  std::uint32_t length() const { return end - start; }
  bool contains(std::uint32_t offset) const { return start <= offset && offset < end; }
  // Also true for the offset just after the range, where a cursor still touches it.
  bool touches(std::uint32_t offset) const { return start <= offset && offset <= end; }
  bool covers(TextRange other) const { return start <= other.start && other.end <= end; }
  friend bool operator==(const TextRange&, const TextRange&) = default;
  friend auto operator<=>(const TextRange&, const TextRange&) = default;
};

struct FilePosition {
  FileId file = 0;
  std::uint32_t offset = 0;
};

}  // namespace kovix::rust_engine
