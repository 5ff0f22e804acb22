/*
 * Turns generated code that carries textual markers into clean lines plus a map back to component
 * source positions. Marker text comes from a MarkerSyntax built from one word; current_markers
 * hands out the thread's active syntax, as installed by ScopedMarkers, and counts each call so
 * that written() reports how many markers the scope produced. expr_marker, baked_marker,
 * push_marker_line and pop_marker emit markers. scan_source_map reads them back line by line: it
 * keeps a stack of pushed source lines, drops push and pop lines, and strips expression markers,
 * recording a span for each.
 */
#include "codegen/source_map.hpp"

#include <functional>

#include "support/number.hpp"

namespace kovix::codegen {

// Both line markers begin with '/', which scan_source_map uses as a quick filter before comparing
// whole lines.
MarkerSyntax::MarkerSyntax(std::string_view word)
    : word_(word),
      push_("//@" + word_ + "@PUSH:"),
      pop_("//@" + word_ + "@POP"),
      expr_open_("/*@" + word_ + "@EXPR:"),
      baked_open_("/*@" + word_ + "@BAKED:"),
      signature_("@" + word_ + "@") {}

namespace {

const MarkerSyntax& standard_markers() {
  static const MarkerSyntax markers;
  return markers;
}

// Per thread, so each thread has its own active syntax and counter.
thread_local const MarkerSyntax* active_markers = nullptr;
thread_local std::size_t markers_written = 0;

}  // namespace

const MarkerSyntax& current_markers() {
  ++markers_written;
  return active_markers ? *active_markers : standard_markers();
}

// Saving the previous pointer and count lets scopes nest; the inner count starts at zero, and the
// outer count is restored without the inner markers added to it.
ScopedMarkers::ScopedMarkers(const MarkerSyntax& markers)
    : previous_(active_markers), previous_count_(markers_written) {
  active_markers = &markers;
  markers_written = 0;
}

ScopedMarkers::~ScopedMarkers() {
  active_markers = previous_;
  markers_written = previous_count_;
}

std::size_t ScopedMarkers::written() const { return markers_written; }

// expr_marker(120, 5) gives the open text, then "120:5", then kExprMarkerClose.
std::string expr_marker(std::size_t source_offset, std::size_t length) {
  std::string out(current_markers().expr_open());
  out += std::to_string(source_offset);
  out += ':';
  out += std::to_string(length);
  out += kExprMarkerClose;
  return out;
}

std::string without_expr_markers(std::string_view text) {
  // Reads the active syntax directly rather than through current_markers, so stripping adds
  // nothing to the written count.
  const std::string& open = (active_markers ? *active_markers : standard_markers()).expr_open();
  std::string out;
  std::size_t pos = 0;
  for (std::size_t at = text.find(open); at != std::string_view::npos; at = text.find(open, pos)) {
    const std::size_t close = text.find(kExprMarkerClose, at + open.size());
    // An opener without a close ends the search; the rest of the text, opener included, is copied
    // unchanged.
    if (close == std::string_view::npos) break;
    out.append(text, pos, at - pos);
    pos = close + kExprMarkerClose.size();
  }
  out.append(text, pos);
  return out;
}

std::string baked_marker(std::size_t index) {
  std::string out(current_markers().baked_open());
  out += std::to_string(index);
  out += kExprMarkerClose;
  return out;
}

std::string push_marker_line(std::uint32_t line) {
  return current_markers().push() + std::to_string(line) + "\n";
}

std::string pop_marker() { return current_markers().pop(); }

std::uint32_t zero_based_line(std::size_t line) {
  return line == 0 ? 0 : static_cast<std::uint32_t>(line - 1);
}

namespace {

// Copies a content line without its expression markers, recording a span per marker that reads.
void clean_line(std::string_view piece, std::string_view expr_open, std::size_t clean_offset,
                std::string& out, std::vector<SourceSpan>& spans) {
  std::size_t pos = 0;
  for (;;) {
    std::size_t open = piece.find(expr_open, pos);
    if (open == std::string_view::npos) break;
    std::size_t inner = open + expr_open.size();
    std::size_t close = piece.find(kExprMarkerClose, inner);
    if (close == std::string_view::npos) break;
    out.append(piece, pos, open - pos);
    std::string_view numbers = piece.substr(inner, close - inner);
    std::size_t colon = numbers.find(':');
    // A marker whose numbers do not parse is still removed, but it records no span.
    if (colon != std::string_view::npos) {
      std::optional<std::uint32_t> offset = parse_u32(numbers.substr(0, colon));
      std::optional<std::uint32_t> length = parse_u32(numbers.substr(colon + 1));
      if (offset && length) {
        spans.push_back({*offset, *length, static_cast<std::uint32_t>(clean_offset + out.size())});
      }
    }
    pos = close + kExprMarkerClose.size();
  }
  out.append(piece, pos);
}

}  // namespace

void scan_source_map(std::string_view body, std::vector<SourceSpan>& spans,
                     const std::function<void(std::string_view, std::optional<std::uint32_t>)>& line_out,
                     const MarkerSyntax& markers) {
  const std::string_view push = markers.push();
  const std::string_view pop = markers.pop();
  const std::string_view expr_open = markers.expr_open();
  std::vector<std::uint32_t> stack;
  std::string clean;
  std::size_t clean_offset = 0;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = body.find('\n', start);
    std::string_view piece =
        body.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    // Both line markers start the line with '/'.
    const bool marker_line = !piece.empty() && piece.front() == '/';
    if (marker_line && piece == pop) {
      // A pop on an empty stack is ignored.
      if (!stack.empty()) stack.pop_back();
    } else if (marker_line && piece.starts_with(push)) {
      // A push line whose number does not parse is dropped without changing the stack.
      if (std::optional<std::uint32_t> line = parse_u32(piece.substr(push.size()))) stack.push_back(*line);
    } else {
      const std::optional<std::uint32_t> source_line =
          stack.empty() ? std::nullopt : std::optional<std::uint32_t>(stack.back());
      if (piece.find(expr_open) == std::string_view::npos) {
        // Nothing to take out: the line goes on as it stands.
        line_out(piece, source_line);
        // The +1 counts the line feed, so offsets index the lines joined with '\n'.
        clean_offset += piece.size() + 1;
      } else {
        clean.clear();
        clean_line(piece, expr_open, clean_offset, clean, spans);
        line_out(clean, source_line);
        clean_offset += clean.size() + 1;
      }
    }
    // A body ending in '\n' passes one final empty line to line_out.
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
}

SourceMap build_source_map(std::string_view body) {
  SourceMap map;
  scan_source_map(body, map.spans, [&](std::string_view text, std::optional<std::uint32_t> line) {
    map.lines.push_back(SourceMapLine{std::string(text), line});
  });
  return map;
}

std::string line_map_json(const LineMap& map) {
  std::string out = "[";
  for (std::size_t i = 0; i < map.size(); ++i) {
    if (i > 0) out += ',';
    // For example, {3, nullopt} gives "[3,null]".
    out += map[i] ? std::to_string(*map[i]) : std::string("null");
  }
  out += ']';
  return out;
}

}  // namespace kovix::codegen
