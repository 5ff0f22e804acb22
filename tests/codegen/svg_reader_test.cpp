#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <fstream>

#include "codegen/svg/bake.hpp"
#include "codegen/svg/tree.hpp"
#include "support/temp_tree.hpp"
#include "svg_fixtures.hpp"

namespace kovix::codegen::svg {
namespace {

using ::kovix::testing::svg_document;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// The paths of a tree in drawing order, with their segment counts.
void collect_paths(const Group& group, std::vector<const Path*>& out) {
  for (const Node& node : group.children) {
    if (const auto* g = std::get_if<Group>(&node.value)) collect_paths(*g, out);
    if (const auto* p = std::get_if<Path>(&node.value)) out.push_back(p);
  }
}

std::vector<const Path*> paths_of(const Tree& tree) {
  std::vector<const Path*> out;
  collect_paths(tree.root, out);
  return out;
}

std::string bake(const std::string& text) {
  auto baked = bake_svg_source(text);
  return baked.ok() ? *baked : "error: " + baked.error().display();
}

TEST(ReadSvg, StyleCascadeAndInheritance) {
  struct Case {
    const char* name;
    const char* body;
    const char* expected;  // a piece of the baked text
  } cases[] = {
      {"style attribute beats presentation attribute",
       R"~(<rect width="1" height="1" fill="blue" style="fill:red"/>)~",
       "Color::rgba(1.0f32, 0.0f32, 0.0f32, 1.0f32)"},
      {"class rule beats presentation attribute",
       R"~(<style>rect.x { fill: lime }</style><rect class="y x" width="1" height="1" fill="blue"/>)~",
       "Color::rgba(0.0f32, 1.0f32, 0.0f32, 1.0f32)"},
      {"id rule beats class rule",
       R"~(<style>#r { fill: red } .x { fill: blue }</style><rect id="r" class="x" width="1" height="1"/>)~",
       "Color::rgba(1.0f32, 0.0f32, 0.0f32, 1.0f32)"},
      {"descendant and child selectors",
       R"~(<style>svg > g > rect { fill: red } svg rect { fill: blue }</style><g><rect width="1" height="1"/></g>)~",
       "Color::rgba(1.0f32, 0.0f32, 0.0f32, 1.0f32)"},
      {"unsupported selector matches nothing",
       R"~(<style>rect:hover { fill: red } @media print { rect { fill: red } }</style><rect width="1" height="1"/>)~",
       "Color::rgba(0.0f32, 0.0f32, 0.0f32, 1.0f32)"},
      {"inherit keyword", R"~(<g fill="#00f"><rect width="1" height="1" fill="inherit"/></g>)~",
       "Color::rgba(0.0f32, 0.0f32, 1.0f32, 1.0f32)"},
      {"invalid value falls back to the inherited one",
       R"~(<g fill="#00f"><rect width="1" height="1" fill="no-such-colour"/></g>)~",
       "Color::rgba(0.0f32, 0.0f32, 1.0f32, 1.0f32)"},
      {"a hex colour of more than eight digits is invalid",
       R"~(<g fill="#00f"><rect width="1" height="1" fill="#3333333333333333333333333333"/></g>)~",
       "Color::rgba(0.0f32, 0.0f32, 1.0f32, 1.0f32)"},
      {"colour alpha multiplies fill opacity",
       R"~(<rect width="1" height="1" fill="rgba(255,0,0,0.5)" fill-opacity="0.5"/>)~",
       "Color::rgba(1.0f32, 0.0f32, 0.0f32, 0.25f32)"},
      {"even-odd fill rule", R"~(<g fill-rule="evenodd"><rect width="1" height="1"/></g>)~",
       "FillRule::EvenOdd"},
      {"use content inherits from the use element",
       R"~(<defs><rect id="r" width="1" height="1"/></defs><use href="#r" x="3" y="4" fill="red"/>)~",
       "move_to(Point::new(3.0f32, 4.0f32)).line_to(Point::new(4.0f32, 4.0f32))"},
      {"xlink href",
       R"~(<defs><rect id="r" width="1" height="1"/></defs><use xmlns:xlink="http://www.w3.org/1999/xlink" xlink:href="#r" x="5"/>)~",
       "move_to(Point::new(5.0f32, 0.0f32))"},
      {"nested svg with a view box",
       R"~(<svg x="2" width="4" height="4" viewBox="0 0 2 2" overflow="visible"><rect width="1" height="1"/></svg>)~",
       "move_to(Point::new(2.0f32, 0.0f32)).line_to(Point::new(4.0f32, 0.0f32))"},
      {"switch draws its first child that applies",
       R"~(<switch><rect systemLanguage="fr" width="1" height="1" fill="blue"/><rect width="1" height="1" fill="red"/><rect width="1" height="1" fill="lime"/></switch>)~",
       "vec![DrawCommand::Path { data: std::sync::Arc::new(PathData::new().move_to(Point::new(0.0f32, "
       "0.0f32))"
       ".line_to(Point::new(1.0f32, 0.0f32)).line_to(Point::new(1.0f32, 1.0f32)).line_to(Point::new(0.0f32, "
       "1.0f32)).close()), style: std::sync::Arc::new(PathStyle { fill: "
       "Some(Paint::Solid(Color::rgba(1.0f32, "
       "0.0f32, 0.0f32, 1.0f32))), stroke: None, shadow: None, fill_rule: FillRule::Winding }) },])"},
      {"units", R"~(<rect x="1in" width="0.5in" height="12pt"/>)~",
       "move_to(Point::new(96.0f32, 0.0f32)).line_to(Point::new(144.0f32, "
       "0.0f32)).line_to(Point::new(144.0f32, "
       "16.0f32))"},
      {"percentages of the view box", R"~(<rect width="50%" height="25%"/>)~",
       "line_to(Point::new(12.0f32, 6.0f32))"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THAT(bake(svg_document(c.body)), HasSubstr(c.expected));
  }
}

TEST(ReadSvg, WhatIsNotDrawnLeavesNoCommand) {
  for (
      const char* body : {
          R"~(<rect width="1" height="1" display="none"/>)~",
          R"~(<g style="display:none"><rect width="1" height="1"/></g>)~",
          R"~(<g visibility="hidden"><rect width="1" height="1"/></g>)~",
          R"~(<defs><rect width="1" height="1"/></defs>)~",
          R"~(<rect width="0" height="1"/><circle r="0"/><path d="L 1 1"/><path d="M 1 1"/><polyline points="1"/>)~",
          R"~(<rect width="1" height="1" fill="none"/>)~",
          R"~(<rect width="1" height="1" fill="url(#missing)"/>)~",
          R"~(<rect width="1" height="1" clip-path="url(#missing)"/>)~",
          R"~(<use href="#missing"/><unknown><rect width="1" height="1"/></unknown>)~",
          R"~(<rect width="1" height="1" fill="url(#g)"/><linearGradient id="g"/>)~",
      }) {
    EXPECT_EQ(bake(svg_document(body)), "SvgData::from_baked_vector((24.0f32, 24.0f32), vec![])") << body;
  }
  // A visible child of a hidden group is drawn; a fallback colour stands in for a missing paint.
  EXPECT_THAT(
      bake(svg_document(R"~(<g visibility="hidden"><rect visibility="visible" width="1" height="1"/></g>)~")),
      HasSubstr("DrawCommand::Path"));
  EXPECT_THAT(bake(svg_document(R"~(<rect width="1" height="1" fill="url(#missing) red"/>)~")),
              HasSubstr("Color::rgba(1.0f32, 0.0f32, 0.0f32, 1.0f32)"));
}

TEST(ReadSvg, ShapesBecomeSegments) {
  struct Case {
    const char* body;
    std::vector<SegmentKind> kinds;
  } cases[] = {
      {R"~(<circle cx="5" cy="5" r="2"/>)~",
       {SegmentKind::MoveTo, SegmentKind::CubicTo, SegmentKind::CubicTo, SegmentKind::CubicTo,
        SegmentKind::CubicTo, SegmentKind::Close}},
      {R"~(<rect width="4" height="4" rx="1"/>)~",
       {SegmentKind::MoveTo, SegmentKind::LineTo, SegmentKind::CubicTo, SegmentKind::LineTo,
        SegmentKind::CubicTo, SegmentKind::LineTo, SegmentKind::CubicTo, SegmentKind::LineTo,
        SegmentKind::CubicTo, SegmentKind::Close}},
      {R"~(<line x2="3" y2="3" stroke="red"/>)~", {SegmentKind::MoveTo, SegmentKind::LineTo}},
      {R"~(<polygon points="0,0 1,0 1,1"/>)~",
       {SegmentKind::MoveTo, SegmentKind::LineTo, SegmentKind::LineTo, SegmentKind::Close}},
      // Smooth curves become full curves, arcs cubic segments, and drawing after a close starts
      // again at the last move-to; the path keeps what it read before the error.
      {R"~(<path d="M0 0 C1 1 2 1 3 0 S5 -1 6 0 Q7 1 8 0 T10 0 A2 2 0 0 1 14 0 Z l1 1 L # 9 9"/>)~",
       {SegmentKind::MoveTo, SegmentKind::CubicTo, SegmentKind::CubicTo, SegmentKind::QuadTo,
        SegmentKind::QuadTo, SegmentKind::CubicTo, SegmentKind::CubicTo, SegmentKind::Close,
        SegmentKind::MoveTo, SegmentKind::LineTo}},
      {R"~(<path d="M0 0h1v1H0z m2 2 1 1"/>)~",
       {SegmentKind::MoveTo, SegmentKind::LineTo, SegmentKind::LineTo, SegmentKind::LineTo,
        SegmentKind::Close, SegmentKind::MoveTo, SegmentKind::LineTo}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    auto tree = read_svg(svg_document(c.body));
    ASSERT_TRUE(tree.ok()) << tree.error();
    auto paths = paths_of(*tree);
    ASSERT_EQ(paths.size(), 1u);
    std::vector<SegmentKind> kinds;
    for (const PathSegment& s : paths[0]->segments) kinds.push_back(s.kind);
    EXPECT_EQ(kinds, c.kinds);
  }
  // Relative move after a close is relative to the subpath start, and a smooth curve reflects
  // the previous control point.
  auto tree = read_svg(svg_document(R"~(<path d="M2 2 L4 2 z m1 1 l1 0 M0 0 C0 1 1 1 1 0 S2 -1 2 0"/>)~"));
  ASSERT_TRUE(tree.ok());
  const PathSegments& s = paths_of(*tree)[0]->segments;
  EXPECT_EQ(s[3].points[0], (Point{3, 3}));
  EXPECT_EQ(s[7].points[0], (Point{1, -1}));
}

TEST(ReadSvg, UntrustedStructureEndsInAnErrorOrIsSkipped) {
  std::string deep;
  for (int i = 0; i < 200; ++i) deep += "<g>";
  deep += R"~(<rect width="1" height="1"/>)~";
  for (int i = 0; i < 200; ++i) deep += "</g>";
  std::string deeper;
  for (int i = 0; i < 2000; ++i) deeper += "<g>";
  for (int i = 0; i < 2000; ++i) deeper += "</g>";
  // Each level draws the one below ten times: 10^9 copies unless the expansion is bounded.
  std::string bomb = R"~(<defs><path id="l0" d="M0 0L1 1" stroke="red"/>)~";
  for (int level = 1; level <= 9; ++level) {
    bomb += "<g id=\"l" + std::to_string(level) + "\">";
    for (int i = 0; i < 10; ++i) bomb += "<use href=\"#l" + std::to_string(level - 1) + "\"/>";
    bomb += "</g>";
  }
  bomb += R"~(</defs><use href="#l9"/>)~";
  // A chain of distinct use references, deeper than the nesting bound.
  std::string chain = "<defs>";
  for (int i = 0; i < 300; ++i)
    chain += "<g id=\"c" + std::to_string(i) + "\"><use href=\"#c" + std::to_string(i + 1) + "\"/></g>";
  chain += R"~(</defs><use href="#c0"/>)~";
  struct Case {
    const char* name;
    std::string body;
    const char* error_part;
  } cases[] = {
      {"nesting past the reader's bound", deep, "nests elements deeper than 128 levels"},
      {"nesting past the XML parser's bound", deeper, "SVG data parsing failed cause "},
      {"use expansion", bomb, "elements to draw, counting every `use` copy"},
      {"use chain", chain, "nests elements deeper than 128 levels"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto baked = bake_svg_source(svg_document(c.body));
    ASSERT_FALSE(baked.ok());
    EXPECT_THAT(baked.error().display(), StartsWith("failed to parse SVG: "));
    EXPECT_THAT(baked.error().message, HasSubstr(c.error_part));
  }
}

TEST(ReadSvg, UseCyclesAreSkipped) {
  for (
      const char* body : {
          R"~(<g id="a"><rect width="1" height="1"/><use href="#a"/></g>)~",
          R"~(<use id="u" href="#u"/><rect width="1" height="1"/>)~",
          R"~(<defs><g id="a"><use href="#b"/></g><g id="b"><use href="#a"/><rect width="1" height="1"/></g></defs><use href="#a"/>)~",
      }) {
    SCOPED_TRACE(body);
    auto tree = read_svg(svg_document(body));
    ASSERT_TRUE(tree.ok()) << tree.error();
    EXPECT_EQ(paths_of(*tree).size(), 1u);
  }
}

TEST(ReadSvg, LimitsAreStatedInTheError) {
  ReadLimits few_elements;
  few_elements.max_elements = 3;
  auto tree = read_svg(svg_document("<g/><g/><g/>"), few_elements);
  ASSERT_FALSE(tree.ok());
  EXPECT_EQ(tree.error(), "SVG has more than 3 elements");

  ReadLimits few_segments;
  few_segments.max_segments = 4;
  tree =
      read_svg(svg_document(R"~(<rect width="1" height="1"/><rect width="1" height="1"/>)~"), few_segments);
  ASSERT_FALSE(tree.ok());
  EXPECT_EQ(tree.error(), "SVG has more than 4 path segments");

  ReadLimits little_style_work;
  little_style_work.max_style_work = 10;
  std::string body = "<style>a b c d { fill: red }</style>";
  for (int i = 0; i < 20; ++i) body += "<g>";
  for (int i = 0; i < 20; ++i) body += "</g>";
  tree = read_svg(svg_document(body), little_style_work);
  ASSERT_FALSE(tree.ok());
  EXPECT_EQ(tree.error(), "SVG style sheets are too large for the number of elements");
}

TEST(ReadSvg, InternalEntitiesExpandWithinBounds) {
  auto tree =
      read_svg(R"~(<?xml version="1.0"?><!DOCTYPE svg [<!ENTITY red "#ff0000"><!ENTITY d "M0 0L&n; 1Z">)~"
               R"~(<!ENTITY n "5">]><svg xmlns="http://www.w3.org/2000/svg" width="8" height="8">)~"
               R"~(<path d="&d;" fill="&red;"/></svg>)~");
  ASSERT_TRUE(tree.ok()) << tree.error();
  auto paths = paths_of(*tree);
  ASSERT_EQ(paths.size(), 1u);
  EXPECT_EQ(paths[0]->segments[1].points[0], (Point{5, 1}));
  EXPECT_EQ(std::get<Rgb>(paths[0]->fill->paint), (Rgb{255, 0, 0}));

  // Billion laughs: either refused or cut off, never expanded.
  std::string laughs = R"~(<?xml version="1.0"?><!DOCTYPE svg [<!ENTITY l0 "lol">)~";
  for (int i = 1; i <= 9; ++i) {
    laughs += "<!ENTITY l" + std::to_string(i) + " \"";
    for (int k = 0; k < 10; ++k) laughs += "&l" + std::to_string(i - 1) + ";";
    laughs += "\">";
  }
  laughs +=
      R"~(]><svg xmlns="http://www.w3.org/2000/svg" width="8" height="8"><path d="&l9;" class="&l9;"/></svg>)~";
  auto laughed = read_svg(laughs);
  if (laughed.ok()) EXPECT_TRUE(paths_of(*laughed).empty());
}

// Records every open and read inside a directory while it lives.
class AccessWatch {
 public:
  explicit AccessWatch(const std::filesystem::path& dir) : fd_(inotify_init1(IN_NONBLOCK)) {
    inotify_add_watch(fd_, dir.c_str(), IN_OPEN | IN_ACCESS);
  }
  ~AccessWatch() { close(fd_); }
  std::size_t events() {
    alignas(inotify_event) char buffer[4096];
    std::size_t count = 0;
    for (;;) {
      ssize_t n = read(fd_, buffer, sizeof buffer);
      if (n <= 0) return count;
      for (char* p = buffer; p < buffer + n;) {
        auto* event = reinterpret_cast<inotify_event*>(p);
        ++count;
        p += sizeof(inotify_event) + event->len;
      }
    }
  }

 private:
  int fd_;
};

TEST(ReadSvg, ExternalEntitiesAndDocumentTypesAreNeverRead) {
  kovix::testing::TempTree tree;
  auto style = tree.write("secret/style.css", "path { fill: #0000ff }");
  tree.write("secret/decl.ent", "<!ENTITY injected \"path { fill: #00ff00 }\">");
  tree.write("secret/defaults.dtd", "<!ATTLIST path fill CDATA \"#ff0000\">");
  std::string uri = "file://" + tree.root().string() + "/secret/";
  auto document = [&](const std::string& extra, bool parameter_entity = true) {
    return "<?xml version=\"1.0\"?><!DOCTYPE svg SYSTEM \"" + uri + "defaults.dtd\" [<!ENTITY ext SYSTEM \"" +
           uri + "style.css\">" +
           (parameter_entity ? "<!ENTITY % decl SYSTEM \"" + uri + "decl.ent\"> %decl;" : "") +
           "]>"
           "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\"><style>&ext;</style>"
           "<path d=\"M0 0L1 1L0 1Z\"/>" +
           extra + "</svg>";
  };
  AccessWatch watch(tree / "secret");
  // Had any of the three files been read, the path would not be black.
  auto read = read_svg(document(""));
  ASSERT_TRUE(read.ok()) << read.error();
  auto paths = paths_of(*read);
  ASSERT_EQ(paths.size(), 1u);
  EXPECT_EQ(std::get<Rgb>(paths[0]->fill->paint), (Rgb{0, 0, 0}));
  // Text makes the file take the raster form, so the renderer parses it too; it refuses the
  // entities it may not load, which is the parse error form.
  for (bool parameter_entity : {false, true}) {
    EXPECT_THAT(bake(document("<text>&ext;</text>", parameter_entity)),
                StartsWith("error: failed to parse SVG: SVG data parsing failed cause "));
  }
  EXPECT_EQ(watch.events(), 0u) << "a file named by the SVG was opened or read";
  std::ifstream(style).get();  // the watch itself sees a read
  EXPECT_GT(watch.events(), 0u);
}

TEST(ReadSvg, ReferencedImagesAreNotLoadedByTheRenderer) {
  kovix::testing::TempTree tree;
  tree.write("pictures/photo.png", "not really a png");
  std::string uri = "file://" + tree.root().string() + "/pictures/photo.png";
  AccessWatch watch(tree / "pictures");
  for (const std::string& href :
       {uri, std::string("photo.png"), tree.root().string() + "/pictures/photo.png"}) {
    std::string baked = bake(svg_document("<image width=\"4\" height=\"4\" href=\"" + href + "\"/>"));
    EXPECT_THAT(baked, StartsWith("SvgData::from_baked_raster(")) << href;
  }
  EXPECT_EQ(watch.events(), 0u);
}

}  // namespace
}  // namespace kovix::codegen::svg
