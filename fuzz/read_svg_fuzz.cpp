// read_svg on arbitrary bytes: it must return a tree or an error without crashing, hanging or
// growing without bound, and a tree must keep its invariants: a finite positive size, opacities
// within 0..1, paths that start with a move-to, gradient stops in order within 0..1. Trees that
// can be drawn with commands are baked into text too (the renderer itself is not exercised).

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "codegen/svg/bake.hpp"
#include "codegen/svg/tree.hpp"

namespace svg = kovix::codegen::svg;

namespace {

using namespace kovix::codegen;

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

// Offsets must never decrease, starting from 0, and stay at most 1. The negated comparisons also
// reject NaN, which fails every comparison. For example, offsets 0, 0.5, 0.4 abort at 0.4. The
// size check runs after the loop, so an empty list aborts too.
void check_stops(const std::vector<svg::GradientStop>& stops) {
  float previous = 0;
  for (const svg::GradientStop& s : stops) {
    if (!(s.offset >= previous) || s.offset > 1) fail("gradient stops out of order or range");
    if (!(s.opacity >= 0 && s.opacity <= 1)) fail("stop opacity out of range");
    previous = s.offset;
  }
  if (stops.size() < 2) fail("a gradient with fewer than two stops");
}

void check_paint(const svg::Paint& paint) {
  if (const auto* linear = std::get_if<svg::LinearGradient>(&paint)) check_stops(linear->stops);
  if (const auto* radial = std::get_if<svg::RadialGradient>(&paint)) {
    check_stops(radial->stops);
    if (!(radial->r > 0)) fail("radial gradient without a radius");
  }
}

// Walks groups recursively and adds each child at any depth to `nodes`. A path must hold at least
// two segments, open with a move-to, and have a fill or a stroke (or both).
void check_group(const svg::Group& group, std::size_t& nodes) {
  if (!(group.opacity >= 0 && group.opacity <= 1)) fail("group opacity out of range");
  for (const svg::Node& node : group.children) {
    ++nodes;
    if (const auto* g = std::get_if<svg::Group>(&node.value)) check_group(*g, nodes);
    if (const auto* p = std::get_if<svg::Path>(&node.value)) {
      if (p->segments.size() < 2 || p->segments.front().kind != SegmentKind::MoveTo) fail("malformed path");
      if (!p->fill && !p->stroke) fail("path that draws nothing");
      if (p->fill) {
        if (!(p->fill->opacity >= 0 && p->fill->opacity <= 1)) fail("fill opacity out of range");
        check_paint(p->fill->paint);
      }
      if (p->stroke) {
        if (!(p->stroke->width > 0)) fail("stroke without width");
        check_paint(p->stroke->paint);
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto tree = svg::read_svg(text);
  if (!tree) {
    if (tree.error().empty()) fail("empty error message");
    return 0;
  }
  // The negated comparisons catch NaN sizes, and isfinite catches infinite ones.
  if (!(tree->width > 0) || !(tree->height > 0) || !std::isfinite(tree->width) ||
      !std::isfinite(tree->height)) {
    fail("tree without a finite positive size");
  }
  std::size_t nodes = 0;
  check_group(tree->root, nodes);
  // The count covers nested groups as well and is held to twice the default ReadLimits max_nodes.
  if (nodes > svg::ReadLimits{}.max_nodes * 2) fail("more nodes than the limit allows");
  std::vector<DrawCommand> commands;
  // When bake_group returns false, the commands it emitted are checked. Each must render to
  // non-empty text, and every PushLayer must be closed by a later PopLayer.
  if (!bake_group(tree->root, svg::Transform{}, commands)) {
    std::size_t depth = 0;
    for (const DrawCommand& command : commands) {
      if (std::holds_alternative<PushLayer>(command)) ++depth;
      // The post-decrement compares before lowering the depth, so a pop with no open layer aborts.
      // For Push, Pop, Pop, the depth goes 1 to 0, and the second pop then sees 0.
      if (std::holds_alternative<PopLayer>(command) && depth-- == 0) fail("unbalanced layers");
      if (draw_command_literal(command).empty()) fail("empty command text");
    }
    if (depth != 0) fail("unbalanced layers");
  }
  // The raster derived from the tree's size must be 1 to 4096 pixels on each side.
  RasterSize raster = raster_size(tree->width, tree->height);
  if (raster.width < 1 || raster.height < 1 || raster.width > 4096 || raster.height > 4096) {
    fail("raster size out of range");
  }
  return 0;
}
