/*
 * Tests source mapping for generated Rust: build_source_map strips whole-line push/pop markers and
 * inline expression markers. It records, for each remaining line, the source line in force, and
 * records a span for each expression marker. line_map_json and ModuleWriter produce the per-line
 * map in file form.
 */
#include "codegen/source_map.hpp"

#include <gtest/gtest.h>

#include "codegen/module_writer.hpp"

namespace kovix::codegen {
namespace {

using Lines = std::vector<SourceMapLine>;
constexpr std::nullopt_t kNone = std::nullopt;

TEST(BuildSourceMap, PushAndPopNest) {
  // A push maps the lines that follow until its pop restores the outer value. Marker lines
  // themselves produce no output line.
  SourceMap map = build_source_map("//@RSX@PUSH:4\na\n//@RSX@PUSH:6\nb\n//@RSX@POP\nc\n//@RSX@POP\nd");
  EXPECT_EQ(map.lines, (Lines{{"a", 4}, {"b", 6}, {"c", 4}, {"d", kNone}}));
  EXPECT_TRUE(map.spans.empty());
}

TEST(BuildSourceMap, MalformedMarkerLines) {
  SourceMap map = build_source_map(
      "//@RSX@PUSH:+7\n    //@RSX@POP\n//@RSX@PUSH:-7\n//@RSX@PUSH:\n//@RSX@PUSH:4294967296\n//@RSX@PUSH: "
      "3\nx\n"
      "//@RSX@POP\n//@RSX@POP\n//@RSX@POP\ny\n");
  // An indented marker is content; a push that does not read pushes nothing; a pop on an empty
  // stack does nothing; a final line end leaves an empty last line.
  EXPECT_EQ(map.lines, (Lines{{"    //@RSX@POP", 7}, {"x", 7}, {"y", kNone}, {"", kNone}}));
  // Empty input still yields one unmapped line.
  EXPECT_EQ(build_source_map("").lines, (Lines{{"", kNone}}));
  // The empty last line keeps the push that is still open.
  EXPECT_EQ(build_source_map("//@RSX@PUSH:2\nx\n").lines, (Lines{{"x", 2}, {"", 2}}));
}

TEST(BuildSourceMap, ExpressionMarkersBecomeSpans) {
  // The span holds the marker's two numbers and then the offset where the expression starts once
  // markers are stripped: `x = ` is 4 characters.
  SourceMap first = build_source_map("x = /*@RSX@EXPR:10:3@*/foo;");
  EXPECT_EQ(first.lines, (Lines{{"x = foo;", kNone}}));
  EXPECT_EQ(first.spans, (std::vector<SourceSpan>{{10, 3, 4}}));

  // Offsets count across the whole text: the 6 characters of `abcde\n` plus `x = ` give 10, and
  // `b` lands at 14. The `+20` reads as 20.
  SourceMap second = build_source_map("abcde\nx = /*@RSX@EXPR:10:3@*/foo(/*@RSX@EXPR:+20:1@*/b);");
  EXPECT_EQ(second.lines[1].text, "x = foo(b);");
  EXPECT_EQ(second.spans, (std::vector<SourceSpan>{{10, 3, 10}, {20, 1, 14}}));

  // Closed markers that do not read are removed without adding a span, and an unclosed one stays
  // as text.
  SourceMap bad =
      build_source_map("/*@RSX@EXPR:1x:3@*/v /*@RSX@EXPR:5@*/w /*@RSX@EXPR::@*/z /*@RSX@EXPR:1:2 rest");
  EXPECT_EQ(bad.lines, (Lines{{"v w z /*@RSX@EXPR:1:2 rest", kNone}}));
  EXPECT_TRUE(bad.spans.empty());
}

TEST(LineMapJson, FileForm) {
  EXPECT_EQ(line_map_json({}), "[]");
  EXPECT_EQ(line_map_json({kNone, kNone, 7, kNone}), "[null,null,7,null]");
  // The largest 32-bit value is written in full.
  EXPECT_EQ(line_map_json({kNone, 0, 4294967295u}), "[null,0,4294967295]");
}

TEST(ModuleWriter, OneEntryPerLineEnd) {
  ModuleWriter writer;
  // Each line end in a write takes that write's line number. Text without a line end waits for a
  // later write to end it, so `no line end then one` is unmapped.
  writer.write("a\nb\nc\n", 3);
  writer.write("no line end");
  writer.write(" then one\n");
  // An empty write adds no entry, whatever its number.
  writer.write("", 9);
  EXPECT_EQ(writer.text(), "a\nb\nc\nno line end then one\n");
  EXPECT_EQ(writer.line_map(), (LineMap{3, 3, 3, kNone}));
}

}  // namespace
}  // namespace kovix::codegen
