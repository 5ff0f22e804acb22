#pragma once
// What ties a generated module back to its component: the line map (for every generated line, the
// component line it came from), the source spans of the view's embedded Rust expressions, and the
// in-band markers through which the view emitters record both.
//
// Markers are plain text in an emitted function body and never reach the module:
//   "//@RSX@PUSH:<line>"  a whole, unindented line: what follows comes from that 0-based line;
//   "//@RSX@POP"          a whole, unindented line: ends the innermost push;
//   "/*@RSX@EXPR:<offset>:<length>@*/"  inline, directly before an embedded expression's copy;
//   "/*@RSX@BAKED:<n>@*/"  inline, in place of the body's n-th baked asset text, which is held
//                          aside while the body is built and written straight into the module.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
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

inline constexpr std::string_view kPushMarker = "//@RSX@PUSH:";
inline constexpr std::string_view kPopMarker = "//@RSX@POP";
inline constexpr std::string_view kExprMarkerOpen = "/*@RSX@EXPR:";
inline constexpr std::string_view kExprMarkerClose = "@*/";

inline constexpr std::string_view kBakedMarkerOpen = "/*@RSX@BAKED:";

// The marker forms of one word W, written between two '@': "//@W@PUSH:", "//@W@POP",
// "/*@W@EXPR:" and "/*@W@BAKED:". The word is "RSX" unless the user's own text holds a marker of
// that word (in a string or a comment); the generator then marks the body with a word the text
// does not hold, so that only the markers it wrote itself are read and removed.
class MarkerSyntax {
 public:
  explicit MarkerSyntax(std::string_view word = "RSX");
  const std::string& word() const { return word_; }
  const std::string& push() const { return push_; }
  const std::string& pop() const { return pop_; }
  const std::string& expr_open() const { return expr_open_; }
  const std::string& baked_open() const { return baked_open_; }
  // "@W@": each marker holds it once.
  const std::string& signature() const { return signature_; }

 private:
  std::string word_, push_, pop_, expr_open_, baked_open_, signature_;
};

// The markers the emitters of this thread write: "RSX" outside a ScopedMarkers.
const MarkerSyntax& current_markers();

// Makes the emitters of this thread write `markers` for the guard's lifetime, and counts the
// markers they write meanwhile.
class ScopedMarkers {
 public:
  explicit ScopedMarkers(const MarkerSyntax& markers);
  ~ScopedMarkers();
  ScopedMarkers(const ScopedMarkers&) = delete;
  ScopedMarkers& operator=(const ScopedMarkers&) = delete;
  std::size_t written() const;

 private:
  const MarkerSyntax* previous_;
  std::size_t previous_count_;
};

// "/*@RSX@EXPR:<offset>:<length>@*/" (in the current markers).
std::string expr_marker(std::size_t source_offset, std::size_t length);

// The text without the expression markers (of the current markers) the emitters wrote into it:
// for a second copy of an expression's code, which must not mark the expression twice.
std::string without_expr_markers(std::string_view text);

// "/*@RSX@BAKED:<index>@*/" (in the current markers).
std::string baked_marker(std::size_t index);

// "//@RSX@PUSH:<line>\n" and "//@RSX@POP" (in the current markers).
std::string push_marker_line(std::uint32_t line);
std::string pop_marker();

// The 0-based line of a 1-based component line; 0 stays 0.
std::uint32_t zero_based_line(std::size_t line);

// One line of a function body with its markers removed.
struct SourceMapLine {
  std::string text;
  std::optional<std::uint32_t> line;
  friend bool operator==(const SourceMapLine&, const SourceMapLine&) = default;
};

struct SourceMap {
  std::vector<SourceMapLine> lines;
  // Generated offsets relative to the clean body (its lines joined with "\n").
  std::vector<SourceSpan> spans;
};

// Removes the markers of a body: its lines (cut at every "\n"; a final empty piece is a line) with
// the innermost open push of each, and a span per well-formed expression marker.
SourceMap build_source_map(std::string_view body);
// The same reading without keeping the lines: each clean line goes to `line_out` with its innermost
// open push (the text is valid only during the call), and the spans land in `spans`.
void scan_source_map(std::string_view body, std::vector<SourceSpan>& spans,
                     const std::function<void(std::string_view, std::optional<std::uint32_t>)>& line_out,
                     const MarkerSyntax& markers = MarkerSyntax());

// The line map's file form (extension "rs.map"): a JSON array of numbers and nulls, without spaces
// and without a line end: "[null,null,7,null]".
std::string line_map_json(const LineMap& map);

}  // namespace kovix::codegen
