#pragma once
// The one writer of a generated module: it appends text and, for every line feed it appends, one
// line-map entry, so the map can never drift from the text.

#include <cassert>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "codegen/source_map.hpp"

namespace kovix::codegen {

class ModuleWriter {
 public:
  // Appends the text; each "\n" in it adds an entry: `line` (a 0-based component line) or none.
  void write(std::string_view text, std::optional<std::uint32_t> line = std::nullopt);
  // The same for a text known to hold no line end (a piece of one line): nothing to count.
  void write_in_line(std::string_view text) {
    assert(text.find('\n') == std::string_view::npos);
    text_ += text;
  }
  // Ends the line with its component line: write("\n", line).
  void end_line(std::optional<std::uint32_t> line) {
    text_ += '\n';
    line_map_.push_back(line);
  }

  // Makes room for `more` bytes beyond the text so far.
  void reserve(std::size_t more) { text_.reserve(text_.size() + more); }

  const std::string& text() const { return text_; }
  const LineMap& line_map() const { return line_map_; }
  bool ends_with_line_end() const { return text_.empty() || text_.back() == '\n'; }

  std::string take_text() { return std::move(text_); }
  LineMap take_line_map() { return std::move(line_map_); }

 private:
  std::string text_;
  LineMap line_map_;
};

}  // namespace kovix::codegen
