// The SVG render-tree reader: walks the document from its root element, resolving style
// inheritance (along `use` references, as SVG inherits), lengths and view boxes, shapes, paints and
// gradients, and marks what the drawing commands cannot express.

#include <algorithm>
#include <cmath>

#include "codegen/svg/document.hpp"
#include "codegen/svg/geometry.hpp"
#include "codegen/svg/tree.hpp"
#include "codegen/svg/values.hpp"

namespace kovix::codegen::svg {

namespace {

// Used as the parent size when the root's own font-size is resolved and as the default of every
// Context, so em and ex lengths on the root resolve against it: font-size="2em" on the root gives
// 24.
constexpr float kDefaultFontSize = 12;

// Picks the viewport side that a percentage length refers to; Other uses the normalised diagonal
// sqrt((w² + h²) / 2), as for radii and stroke widths.
enum class Axis { X, Y, Other };

// One element on the way from the root to the element being read. Inherited properties are looked
// up along this chain, which passes through `use` elements rather than the referenced element's
// own parents.
struct Context {
  // Points at a Context that lives on the caller's stack, so a chain is valid only during the
  // recursive call that built it; the root's parent is null.
  const Context* parent = nullptr;
  // Index into the document's elements whose own properties this link contributes to inheritance
  // lookups.
  std::size_t element = kNoElement;
  // Accumulated transform from the root. child_context copies the parent's, and convert then
  // pre-concatenates the element's own transform before reading children or shapes.
  Transform abs;
  // Size that percentage lengths resolve against: the nearest view box size, or the viewport size
  // when no view box is set.
  float viewport_width = 0;
  float viewport_height = 0;
  // Already resolved in user units against the parent's size by font_size_of, so em and ex lengths
  // below multiply it directly.
  float font_size = kDefaultFontSize;
};

// Accepted both as the target of a url() paint and as each link of a gradient's href chain.
bool is_gradient(const std::string& tag) { return tag == "linearGradient" || tag == "radialGradient"; }

// Mix-blend-mode values that mark a group as non-normal; "normal" or any unknown value leaves the
// flag false.
constexpr std::string_view kBlendModes[] = {"multiply",   "screen",      "overlay",    "darken",
                                            "lighten",    "color-dodge", "color-burn", "hard-light",
                                            "soft-light", "difference",  "exclusion",  "hue",
                                            "saturation", "color",       "luminosity", "plus-lighter"};

// Walks the document once: nodes_ and segments_ count across the whole walk and are never reset,
// and failure_ holds the message of the first limit that was exceeded.
class Reader {
 public:
  Reader(const Document& document, const ReadLimits& limits) : doc_(document), limits_(limits) {}

  // Reads element 0 as the root. Missing width or height default to 100%; a percentage scales the
  // view box side, or 100 when there is no view box. Example: viewBox="0 0 200 100" with no width
  // gives 200; width="50%" without a view box gives 50.
  Result<Tree, std::string> read() {
    const Element& root = doc_.elements[0];
    Context base;
    base.element = 0;
    base.font_size = font_size_of(root, kDefaultFontSize);
    auto view_box = parse_attribute(root, "viewBox", parse_view_box);
    auto side = [&](const char* name, float box_side) {
      Length length = parse_attribute(root, name, parse_length).value_or(Length{100, Unit::Percent});
      if (length.unit == Unit::Percent) return (view_box ? box_side : 100.0f) * length.number / 100.0f;
      return to_user(length, Axis::Other, base);
    };
    Tree tree;
    tree.width = side("width", view_box ? view_box->width : 0);
    tree.height = side("height", view_box ? view_box->height : 0);
    // The negated comparisons also reject NaN, and the isfinite checks reject infinities, so every
    // later division by width or height is by a positive finite number.
    if (!(tree.width > 0) || !(tree.height > 0) || !std::isfinite(tree.width) ||
        !std::isfinite(tree.height)) {
      return Err(std::string("SVG has an invalid size"));
    }
    // Children resolve percentages against the view box size, since their coordinates live inside
    // it.
    base.viewport_width = view_box ? view_box->width : tree.width;
    base.viewport_height = view_box ? view_box->height : tree.height;
    if (view_box) {
      const std::string* ratio_text = root.attribute("preserveAspectRatio");
      AspectRatio ratio = parse_aspect_ratio(ratio_text != nullptr ? *ratio_text : std::string());
      // Maps the view box onto the width by height viewport, following preserveAspectRatio (an
      // empty string when absent).
      tree.root.transform = view_box_transform(*view_box, ratio, tree.width, tree.height);
    }
    tree.root.abs_transform = tree.root.transform;
    base.abs = tree.root.abs_transform;
    // Still a success: the caller gets the size with an empty root.
    if (!apply_group_effects(base, tree.root)) return tree;  // a broken reference hides everything
    // Top-level children start at depth 1; a false result only comes from fail(), so failure_
    // holds the message.
    for (std::size_t child : root.children) {
      if (!convert(child, base, tree.root, 1)) return Err(std::move(failure_));
    }
    return tree;
  }

 private:
  // ---- properties and lengths ----

  template <typename Parse>
  static auto parse_attribute(const Element& element, std::string_view name, Parse parse)
      -> decltype(parse(std::string_view())) {
    // Reads the attribute only, with no inheritance; an absent attribute and one that does not
    // parse both give nullopt.
    if (const std::string* v = element.attribute(name)) return parse(*v);
    return std::nullopt;
  }

  // The property of the element this link names; inheritance walks are built on this lookup.
  const std::string* own_property(const Context& c, std::string_view name) const {
    return doc_.elements[c.element].property(name);
  }

  // The nearest value along the chain that parses; "inherit" and invalid values defer to the parent.
  template <typename Parse>
  auto inherited(const Context& c, std::string_view name, Parse parse) const
      -> decltype(parse(std::string())) {
    // Example: a child with fill="inherit" or fill="foo" under a parent with fill="red" resolves
    // to red, because both unparsable values and "inherit" move on to the parent.
    for (const Context* at = &c; at != nullptr; at = at->parent) {
      const std::string* v = own_property(*at, name);
      if (v == nullptr || *v == "inherit") continue;
      if (auto parsed = parse(*v)) return parsed;
    }
    return std::nullopt;
  }

  // A property that is not inherited: only the element's own value, or its parent's for "inherit".
  const std::string* own_or_inherit(const Context& c, std::string_view name) const {
    const std::string* v = own_property(c, name);
    if (v != nullptr && *v == "inherit" && c.parent != nullptr) return own_or_inherit(*c.parent, name);
    return v;
  }

  // Percent and em scale the parent size and ex is taken as half an em. Example with a parent of
  // 16: "150%" gives 24, "2ex" gives 16, "12pt" gives 16 through to_user.
  static float font_size_of(const Element& element, float parent_size) {
    const std::string* v = element.property("font-size");
    if (v == nullptr) return parent_size;
    auto length = parse_length(*v);
    if (!length) return parent_size;
    switch (length->unit) {
      case Unit::Percent:
        return parent_size * length->number / 100;
      case Unit::Em:
        return parent_size * length->number;
      case Unit::Ex:
        return parent_size * length->number / 2;
      default: {
        Context c;
        c.font_size = parent_size;
        // Only font_size matters in this throwaway context: the percentage case is handled above,
        // so its zero viewport is never used.
        return to_user(*length, Axis::Other, c);
      }
    }
  }

  // Absolute units use 96 user units per inch: 1in, 2.54cm and 25.4mm all give 96, 12pt gives 16
  // and 1pc gives 16. Example of Axis::Other on a 300 by 400 viewport: sqrt(250000 / 2) ≈ 353.6,
  // so 10% ≈ 35.4.
  static float to_user(const Length& l, Axis axis, const Context& c) {
    float n = l.number;
    switch (l.unit) {
      case Unit::None:
      case Unit::Px:
        return n;
      case Unit::Em:
        return n * c.font_size;
      case Unit::Ex:
        return n * c.font_size / 2;
      case Unit::In:
        return n * 96;
      case Unit::Cm:
        return n * 96 / 2.54f;
      case Unit::Mm:
        return n * 96 / 25.4f;
      case Unit::Pt:
        return n * 4 / 3;
      case Unit::Pc:
        return n * 16;
      case Unit::Percent:
        switch (axis) {
          case Axis::X:
            return c.viewport_width * n / 100;
          case Axis::Y:
            return c.viewport_height * n / 100;
          case Axis::Other: {
            float w = c.viewport_width, h = c.viewport_height;
            return std::sqrt((w * w + h * h) / 2) * n / 100;
          }
        }
    }
    // Reached only for a unit value the switch does not list; the number is taken as user units.
    return n;
  }

  // Both a missing attribute and one that does not parse as a length give the fallback.
  float length_attribute(const Context& c, const Element& element, std::string_view name, Axis axis,
                         float fallback) const {
    const std::string* v = element.attribute(name);
    if (v == nullptr) return fallback;
    auto length = parse_length(*v);
    return length ? to_user(*length, axis, c) : fallback;
  }

  // ---- group effects ----

  // Opacity, clip path, mask, filter and blend mode of the element onto `group`. False when the
  // element must not be drawn at all: a clip path, mask or filter that names no such element.
  bool apply_group_effects(const Context& c, Group& group) const {
    if (const std::string* v = own_or_inherit(c, "opacity")) group.opacity = parse_opacity(*v).value_or(1);
    // Returns false only for a url() whose id is missing or names an element of another tag;
    // "none" and an absent property leave the flag alone.
    auto reference = [&](std::string_view name, std::string_view tag, bool& has) {
      const std::string* v = own_or_inherit(c, name);
      if (v == nullptr || trim_text(*v) == "none") return true;
      if (auto url = parse_url(*v)) {
        auto target = doc_.find_id(*url);
        if (!target || doc_.elements[*target].tag != tag) return false;
      }
      // Any value other than "none" that is not a url() also sets the flag, so the renderer rather
      // than this reader decides how to draw it.
      has = true;  // a reference, or a CSS shape or filter function: the renderer draws it
      return true;
    };
    bool filtered = false;
    if (!reference("clip-path", "clipPath", group.has_clip_path) ||
        !reference("mask", "mask", group.has_mask) || !reference("filter", "filter", filtered)) {
      return false;
    }
    // Records only whether a filter is present, not how many functions it lists.
    group.filter_count = filtered ? 1 : 0;
    if (const std::string* v = own_or_inherit(c, "mix-blend-mode")) {
      std::string mode = trim_text(*v);
      group.non_normal_blend =
          std::find(std::begin(kBlendModes), std::end(kBlendModes), mode) != std::end(kBlendModes);
    }
    return true;
  }

  // Decides whether a leaf needs a group of its own; without any of these it is pushed straight
  // into its parent.
  static bool has_effects(const Group& g) {
    return g.opacity < 1 || g.has_clip_path || g.has_mask || g.filter_count > 0 || g.non_normal_blend;
  }

  // ---- the walk ----

  std::string too_many_nodes() const {
    // The limit counts elements visited by convert plus each symbol or svg brought in by use, so
    // one element referenced many times counts each time.
    return "SVG has more than " + std::to_string(limits_.max_nodes) +
           " elements to draw, counting every `use` copy";
  }

  // Stores the message for read() and returns false so callers can write `return fail(...)` and
  // unwind the whole walk.
  bool fail(std::string message) {
    failure_ = std::move(message);
    return false;
  }

  // Walks from this context to the root; used to stop a use from bringing in itself or one of its
  // own ancestors, which would otherwise recurse without end.
  bool in_chain(const Context& c, std::size_t element) const {
    for (const Context* at = &c; at != nullptr; at = at->parent) {
      if (at->element == element) return true;
    }
    return false;
  }

  // Returns false only when a limit is exceeded; elements skipped for any other reason return
  // true. The node count is taken before the tag check, so elements that are never drawn also
  // count.
  bool convert(std::size_t index, const Context& parent, Group& out, std::size_t depth) {
    if (++nodes_ > limits_.max_nodes) return fail(too_many_nodes());
    if (depth > limits_.max_depth) {
      return fail("SVG nests elements deeper than " + std::to_string(limits_.max_depth) + " levels");
    }
    const Element& element = doc_.elements[index];
    const std::string& tag = element.tag;
    static constexpr std::string_view kDrawn[] = {"g",        "a",       "svg",    "use",     "switch",
                                                  "path",     "rect",    "circle", "ellipse", "line",
                                                  "polyline", "polygon", "text",   "image"};
    // Elements not in the list are skipped together with their whole subtree; symbols and
    // gradients are reached only through references.
    if (std::find(std::begin(kDrawn), std::end(kDrawn), tag) == std::end(kDrawn)) return true;
    Context c = child_context(parent, index);
    // display="none" drops the element and all its descendants.
    if (hidden(c)) return true;
    Group group;
    if (auto t = parse_attribute(element, "transform", parse_transform)) group.transform = *t;
    // A broken clip path, mask or filter reference hides just this element, without an error.
    if (!apply_group_effects(c, group)) return true;

    // For a switch, children failing their conditions are skipped, and the loop stops at the first
    // child that actually added something; a child that produced nothing lets the next one try.
    if (tag == "g" || tag == "a" || tag == "switch") {
      group.abs_transform = c.abs.pre_concat(group.transform);
      c.abs = group.abs_transform;
      for (std::size_t child : element.children) {
        if (tag == "switch" && !passes_conditions(doc_.elements[child])) continue;
        if (!convert(child, c, group, depth + 1)) return false;
        if (tag == "switch" && !group.children.empty()) break;
      }
      return push_group(out, std::move(group));
    }
    if (tag == "use") return convert_use(element, c, std::move(group), out, depth);
    if (tag == "svg") return convert_viewport(element, nullptr, c, std::move(group), out, depth);

    // Leaves: without effects they go straight into the parent group.
    group.abs_transform = c.abs.pre_concat(group.transform);
    c.abs = group.abs_transform;
    bool wrap = has_effects(group);
    Group& target = wrap ? group : out;
    if (tag == "text") {
      // Text and images are recorded as placeholders with no content.
      target.children.push_back({Text{}});
    } else if (tag == "image") {
      target.children.push_back({Image{}});
    } else if (!convert_shape(element, c, target)) {
      return false;
    }
    if (wrap) return push_group(out, std::move(group));
    return true;
  }

  // An empty group is dropped unless it carries a filter, which can draw without any children.
  bool push_group(Group& out, Group group) {
    if (group.children.empty() && group.filter_count == 0) return true;
    out.children.push_back({std::move(group)});
    return true;
  }

  // Any non-empty requiredExtensions fails. systemLanguage passes when an item is "en" or starts
  // with "en-": "fr, en-US" passes at the second item, while an empty attribute fails because its
  // only item is empty.
  static bool passes_conditions(const Element& element) {
    if (const std::string* ext = element.attribute("requiredExtensions");
        ext != nullptr && !trim_text(*ext).empty()) {
      return false;
    }
    const std::string* languages = element.attribute("systemLanguage");
    if (languages == nullptr) return true;
    std::string_view list = *languages;
    std::size_t start = 0;
    // The <= lets the item after the last comma be read; when no comma remains, find returns npos,
    // which min clamps to the list size.
    while (start <= list.size()) {
      std::size_t comma = std::min(list.find(',', start), list.size());
      std::string tag = trim_text(list.substr(start, comma - start));
      if (tag == "en" || tag.rfind("en-", 0) == 0) return true;
      start = comma + 1;
    }
    return false;
  }

  // Copies the parent's transform and viewport unchanged; only the font size is resolved here,
  // because em lengths on the element itself need it.
  Context child_context(const Context& parent, std::size_t element) const {
    Context c;
    c.parent = &parent;
    c.element = element;
    c.abs = parent.abs;
    c.viewport_width = parent.viewport_width;
    c.viewport_height = parent.viewport_height;
    c.font_size = font_size_of(doc_.elements[element], parent.font_size);
    return c;
  }

  // display is not inherited: only the element's own value, or its parent's when it says
  // "inherit", can hide it.
  bool hidden(const Context& c) const {
    const std::string* display = own_or_inherit(c, "display");
    return display != nullptr && trim_text(*display) == "none";
  }

  // `c` is the use element's context, its `abs` still the parent's.
  bool convert_use(const Element& use, Context& c, Group group, Group& out, std::size_t depth) {
    const std::string* href = use.attribute("href");
    if (href == nullptr) return true;
    auto target = doc_.find_id(trim_text(*href));
    // in_chain also catches a target that is an ancestor of the use element, not only the element
    // itself.
    if (!target || in_chain(c, *target)) return true;  // missing, or a reference to itself
    float x = length_attribute(c, use, "x", Axis::X, 0);
    float y = length_attribute(c, use, "y", Axis::Y, 0);
    group.transform = group.transform.pre_concat(Transform::translate(x, y));
    group.abs_transform = c.abs.pre_concat(group.transform);
    c.abs = group.abs_transform;
    const Element& referenced = doc_.elements[*target];
    // A symbol or svg target is handled here, not by convert, which would skip a symbol; so it is
    // counted as a node here and gets its own context and group effects.
    if (referenced.tag == "symbol" || referenced.tag == "svg") {
      if (++nodes_ > limits_.max_nodes) return fail(too_many_nodes());
      Context inner = child_context(c, *target);
      if (hidden(inner)) return true;
      Group inner_group;
      if (!apply_group_effects(inner, inner_group)) return true;
      if (!convert_viewport(referenced, &use, inner, std::move(inner_group), group, depth + 1)) return false;
    } else if (!convert(*target, c, group, depth + 1)) {
      return false;
    }
    return push_group(out, std::move(group));
  }

  // A nested `svg`, or a `symbol` or `svg` that a use element brings in (`use` then gives the
  // width and height where it sets them). `c` is the element's context, its `abs` and viewport
  // still the parent's.
  bool convert_viewport(const Element& element, const Element* use, Context& c, Group group, Group& out,
                        std::size_t depth) {
    bool is_symbol = element.tag == "symbol";
    float x = is_symbol ? 0 : length_attribute(c, element, "x", Axis::X, 0);
    float y = is_symbol ? 0 : length_attribute(c, element, "y", Axis::Y, 0);
    auto size = [&](const char* name, Axis axis, float outer) {
      float own = length_attribute(c, element, name, axis, outer);
      return use != nullptr ? length_attribute(c, *use, name, axis, own) : own;
    };
    float width = size("width", Axis::X, c.viewport_width);
    float height = size("height", Axis::Y, c.viewport_height);
    // A zero, negative or NaN size draws nothing and is not an error.
    if (!(width > 0) || !(height > 0)) return true;
    auto view_box = parse_attribute(element, "viewBox", parse_view_box);
    Transform local = Transform::translate(x, y);
    // With a view box, children measure percentages against it; otherwise against the viewport
    // size just worked out.
    if (view_box) {
      auto ratio = parse_aspect_ratio(element.attribute("preserveAspectRatio") != nullptr
                                          ? *element.attribute("preserveAspectRatio")
                                          : std::string());
      local = local.pre_concat(view_box_transform(*view_box, ratio, width, height));
      c.viewport_width = view_box->width;
      c.viewport_height = view_box->height;
    } else {
      c.viewport_width = width;
      c.viewport_height = height;
    }
    // The viewport clips its content unless overflow is visible; a nested svg that sets no
    // rectangle of its own does not.
    const std::string* overflow_value = own_or_inherit(c, "overflow");
    std::string overflow = overflow_value != nullptr ? trim_text(*overflow_value) : std::string();
    bool sets_rectangle = is_symbol || use != nullptr || element.attribute("x") != nullptr ||
                          element.attribute("y") != nullptr || element.attribute("width") != nullptr ||
                          element.attribute("height") != nullptr;
    // Example: a nested svg with none of x, y, width or height keeps has_clip_path false, while
    // any symbol clips unless overflow is visible or auto.
    if (overflow != "visible" && overflow != "auto" && sets_rectangle) group.has_clip_path = true;
    // translate(x, y) comes first, then the view box mapping, both after the element's own
    // transform.
    group.transform = group.transform.pre_concat(local);
    group.abs_transform = c.abs.pre_concat(group.transform);
    c.abs = group.abs_transform;
    for (std::size_t child : element.children) {
      if (!convert(child, c, group, depth + 1)) return false;
    }
    return push_group(out, std::move(group));
  }

  // ---- shapes ----

  std::optional<PathSegments> shape_segments(const Element& e, const Context& c) const {
    const std::string& tag = e.tag;
    auto len = [&](const char* name, Axis axis) { return length_attribute(c, e, name, axis, 0); };
    if (tag == "path") {
      const std::string* d = e.attribute("d");
      return d != nullptr ? svg_path_segments(*d) : std::nullopt;
    }
    if (tag == "rect") {
      float w = len("width", Axis::X), h = len("height", Axis::Y);
      if (!(w > 0) || !(h > 0)) return std::nullopt;
      // A negative or unparsable radius counts as absent, so the other radius stands in for it.
      auto radius = [&](const char* name, Axis axis) -> std::optional<float> {
        const std::string* v = e.attribute(name);
        if (v == nullptr) return std::nullopt;
        auto l = parse_length(*v);
        if (!l || l->number < 0) return std::nullopt;
        return to_user(*l, axis, c);
      };
      auto rx = radius("rx", Axis::X), ry = radius("ry", Axis::Y);
      // Example: rx="10" alone on a 30 by 8 rect gives rx = ry = 10, clamped to 10 and 4 by half
      // the width and height.
      float rxv = rx.value_or(ry.value_or(0)), ryv = ry.value_or(rx.value_or(0));
      return rect_segments(len("x", Axis::X), len("y", Axis::Y), w, h, std::min(rxv, w / 2),
                           std::min(ryv, h / 2));
    }
    if (tag == "circle") {
      float r = len("r", Axis::Other);
      if (!(r > 0)) return std::nullopt;
      return ellipse_segments(len("cx", Axis::X), len("cy", Axis::Y), r, r);
    }
    if (tag == "ellipse") {
      const std::string* rxa = e.attribute("rx");
      const std::string* rya = e.attribute("ry");
      float rx = len("rx", Axis::X), ry = len("ry", Axis::Y);
      if (rxa == nullptr) rx = ry;  // one radius stands for both
      if (rya == nullptr) ry = rx;
      if (!(rx > 0) || !(ry > 0)) return std::nullopt;
      return ellipse_segments(len("cx", Axis::X), len("cy", Axis::Y), rx, ry);
    }
    if (tag == "line") {
      return polyline_segments(
          {{len("x1", Axis::X), len("y1", Axis::Y)}, {len("x2", Axis::X), len("y2", Axis::Y)}}, false);
    }
    if (tag == "polyline" || tag == "polygon") {
      const std::string* text = e.attribute("points");
      if (text == nullptr) return std::nullopt;
      std::vector<Point> points;
      // Reads x,y pairs until a number fails to parse; the points read so far are kept.
      NumberScanner scanner{*text};
      scanner.skip_spaces();
      while (!scanner.at_end()) {
        auto x = scanner.number();
        if (!x) break;
        scanner.skip_separator();
        auto y = scanner.number();
        if (!y) break;  // an odd number of coordinates drops the last one
        points.push_back({*x, *y});
        scanner.skip_separator();
      }
      return polyline_segments(points, tag == "polygon");
    }
    return std::nullopt;
  }

  // Segments are counted before fill and stroke are resolved, so shapes that end up drawing
  // nothing still count toward max_segments.
  bool convert_shape(const Element& element, const Context& c, Group& out) {
    auto segments = shape_segments(element, c);
    if (!segments) return true;
    segments_ += segments->size();
    if (segments_ > limits_.max_segments) {
      return fail("SVG has more than " + std::to_string(limits_.max_segments) + " path segments");
    }
    Path path;
    path.abs_transform = c.abs;
    Bounds bounds = segment_bounds(*segments);
    path.fill = resolve_fill(c, bounds);
    path.stroke = resolve_stroke(c, bounds);
    // Rects, circles and ellipses never get markers; for other shapes a placeholder is pushed
    // before the path itself.
    bool markers =
        element.tag != "rect" && element.tag != "circle" && element.tag != "ellipse" && has_markers(c);
    if (markers) out.children.push_back({Unmodelled{"marker"}});
    // Markers already recorded stay even when the shape has neither fill nor stroke.
    if (!path.fill && !path.stroke) return true;  // draws nothing itself
    // An unknown visibility value defers to the parent; hidden and collapse keep the path in the
    // tree but mark it invisible.
    auto visibility = inherited(c, "visibility", [](const std::string& v) -> std::optional<std::string> {
      std::string t = trim_text(v);
      if (t == "visible" || t == "hidden" || t == "collapse") return t;
      return std::nullopt;
    });
    path.visible = visibility.value_or("visible") == "visible";
    path.segments = std::move(*segments);
    out.children.push_back({std::move(path)});
    return true;
  }

  // Only a url() that resolves to a marker element counts; an id naming another tag is ignored.
  bool has_markers(const Context& c) const {
    for (const char* name : {"marker-start", "marker-mid", "marker-end"}) {
      auto url = inherited(c, name, [](const std::string& v) { return parse_url(v); });
      if (url) {
        auto target = doc_.find_id(*url);
        if (target && doc_.elements[*target].tag == "marker") return true;
      }
    }
    return false;
  }

  // ---- paints ----

  Color current_color(const Context& c) const {
    return inherited(c, "color", [](const std::string& v) { return parse_color(v); }).value_or(Color{});
  }

  // The colour's alpha is multiplied into the fill or stroke opacity passed in. Example: alpha 0.5
  // with fill-opacity 0.8 leaves opacity 0.4.
  std::optional<Paint> simple_paint(PaintValue::Kind kind, const Color& color, const Context& c,
                                    float& opacity) const {
    switch (kind) {
      case PaintValue::Kind::None:
      case PaintValue::Kind::Url:
        return std::nullopt;
      case PaintValue::Kind::CurrentColor: {
        Color current = current_color(c);
        opacity *= current.alpha;
        return current.rgb;
      }
      case PaintValue::Kind::Color:
        opacity *= color.alpha;
        return color.rgb;
    }
    return std::nullopt;
  }

  // A url() resolves to a gradient, a pattern placeholder, the fallback colour written after the
  // url when the target is neither, or no paint.
  std::optional<Paint> resolve_paint(const PaintValue& value, const Context& c, const Bounds& bounds,
                                     float& opacity) const {
    if (value.kind != PaintValue::Kind::Url) return simple_paint(value.kind, value.color, c, opacity);
    auto target = doc_.find_id(value.url);
    if (target && is_gradient(doc_.elements[*target].tag))
      return resolve_gradient(*target, c, bounds, opacity);
    if (target && doc_.elements[*target].tag == "pattern") return Pattern{};
    if (value.fallback_kind) return simple_paint(*value.fallback_kind, value.fallback_color, c, opacity);
    return std::nullopt;
  }

  // With no valid fill anywhere on the chain, a colour fill with the default Color is used;
  // fill-rule defaults to nonzero.
  std::optional<Fill> resolve_fill(const Context& c, const Bounds& bounds) const {
    PaintValue value = inherited(c, "fill", [](const std::string& v) {
                         return parse_paint(v);
                       }).value_or(PaintValue{PaintValue::Kind::Color, Color{}, {}, {}, {}});
    Fill fill;
    fill.opacity =
        inherited(c, "fill-opacity", [](const std::string& v) { return parse_opacity(v); }).value_or(1);
    auto rule = inherited(c, "fill-rule", [](const std::string& v) -> std::optional<FillRule> {
      std::string t = trim_text(v);
      if (t == "evenodd") return FillRule::EvenOdd;
      if (t == "nonzero") return FillRule::NonZero;
      return std::nullopt;
    });
    fill.rule = rule.value_or(FillRule::NonZero);
    auto paint = resolve_paint(value, c, bounds, fill.opacity);
    if (!paint) return std::nullopt;
    fill.paint = std::move(*paint);
    return fill;
  }

  // No stroke property on the chain means no stroke; a resolved width of zero or less also removes
  // it.
  std::optional<Stroke> resolve_stroke(const Context& c, const Bounds& bounds) const {
    auto value = inherited(c, "stroke", [](const std::string& v) { return parse_paint(v); });
    if (!value) return std::nullopt;
    Stroke stroke;
    auto length = [&](const char* name) {
      return inherited(c, name, [&](const std::string& v) -> std::optional<float> {
        auto l = parse_length(v);
        if (!l) return std::nullopt;
        return to_user(*l, Axis::Other, c);
      });
    };
    stroke.width = length("stroke-width").value_or(1);
    if (!(stroke.width > 0)) return std::nullopt;
    stroke.opacity =
        inherited(c, "stroke-opacity", [](const std::string& v) { return parse_opacity(v); }).value_or(1);
    stroke.cap = inherited(c, "stroke-linecap", [](const std::string& v) -> std::optional<LineCap> {
                   std::string t = trim_text(v);
                   if (t == "butt") return LineCap::Butt;
                   if (t == "round") return LineCap::Round;
                   if (t == "square") return LineCap::Square;
                   return std::nullopt;
                 }).value_or(LineCap::Butt);
    stroke.join = inherited(c, "stroke-linejoin", [](const std::string& v) -> std::optional<LineJoin> {
                    std::string t = trim_text(v);
                    if (t == "miter" || t == "arcs") return LineJoin::Miter;
                    if (t == "miter-clip") return LineJoin::MiterClip;
                    if (t == "round") return LineJoin::Round;
                    if (t == "bevel") return LineJoin::Bevel;
                    return std::nullopt;
                  }).value_or(LineJoin::Miter);
    // A value below 1 is treated as invalid, so the parent's value or 4 is used instead.
    stroke.miter_limit = inherited(c, "stroke-miterlimit", [](const std::string& v) -> std::optional<float> {
                           auto n = parse_number(v);
                           if (!n || *n < 1) return std::nullopt;
                           return n;
                         }).value_or(4);
    auto dashes = inherited(c, "stroke-dasharray", [](const std::string& v) { return parse_length_list(v); });
    // An odd list is repeated to make it even: [5, 3, 2] becomes [5, 3, 2, 5, 3, 2]. A negative
    // entry or a total that is not positive clears the list, which leaves the stroke solid.
    if (dashes && !dashes->empty()) {
      float sum = 0;
      bool negative = false;
      for (const Length& l : *dashes) {
        float v = to_user(l, Axis::Other, c);
        negative = negative || v < 0;
        sum += v;
        stroke.dash_array.push_back(v);
      }
      if (negative || !(sum > 0)) {
        stroke.dash_array.clear();
      } else if (stroke.dash_array.size() % 2 == 1) {
        std::vector<float> twice = stroke.dash_array;
        stroke.dash_array.insert(stroke.dash_array.end(), twice.begin(), twice.end());
      }
    }
    stroke.dash_offset = length("stroke-dashoffset").value_or(0);
    auto paint = resolve_paint(*value, c, bounds, stroke.opacity);
    if (!paint) return std::nullopt;
    stroke.paint = std::move(*paint);
    return stroke;
  }

  // Offsets are read as an opacity-style number and forced to be non-decreasing: offsets 0.5 then
  // 0.3 become 0.5 and 0.5.
  std::vector<GradientStop> gradient_stops(std::size_t gradient) const {
    std::vector<GradientStop> stops;
    float previous = 0;
    for (std::size_t child : doc_.elements[gradient].children) {
      const Element& stop = doc_.elements[child];
      if (stop.tag != "stop") continue;
      GradientStop s;
      if (const std::string* v = stop.attribute("offset")) s.offset = parse_opacity(*v).value_or(0);
      s.offset = std::max(s.offset, previous);
      previous = s.offset;
      Color color;
      if (const std::string* v = stop.property("stop-color")) {
        if (trim_text(*v) == "currentColor") {
          // currentColor follows the stop's parents in the document, not the chain of the element
          // being painted.
          for (std::size_t at = child; at != kNoElement; at = doc_.elements[at].parent) {
            const std::string* cv = doc_.elements[at].property("color");
            if (cv == nullptr) continue;
            if (auto parsed = parse_color(*cv)) {
              color = *parsed;
              break;
            }
          }
        } else {
          color = parse_color(*v).value_or(Color{});
        }
      }
      s.color = color.rgb;
      s.opacity = color.alpha;
      if (const std::string* v = stop.property("stop-opacity")) s.opacity *= parse_opacity(*v).value_or(1);
      stops.push_back(s);
    }
    return stops;
  }

  // Attributes come from the nearest gradient in the chain that sets them; coordinates only from
  // gradients of the same kind as the first. Stops come from the first one that has any, and a
  // single stop paints as a solid colour.
  std::optional<Paint> resolve_gradient(std::size_t first, const Context& c, const Bounds& bounds,
                                        float& opacity) const {
    // The gradient and those its href chain names, nearest first.
    std::vector<std::size_t> chain;
    // The walk stops at 32 links, at a target that is not a gradient, or at a gradient already
    // seen, so an href cycle ends the chain.
    for (std::optional<std::size_t> at = first; at && chain.size() < 32;) {
      const Element& e = doc_.elements[*at];
      if (!is_gradient(e.tag) || std::find(chain.begin(), chain.end(), *at) != chain.end()) break;
      chain.push_back(*at);
      const std::string* href = e.attribute("href");
      at = href != nullptr ? doc_.find_id(trim_text(*href)) : std::nullopt;
    }
    auto find = [&](std::string_view name, std::string_view only_tag) -> const std::string* {
      for (std::size_t g : chain) {
        const Element& e = doc_.elements[g];
        if (!only_tag.empty() && e.tag != only_tag) continue;
        if (const std::string* v = e.attribute(name)) return v;
      }
      return nullptr;
    };
    std::vector<GradientStop> stops;
    for (std::size_t g : chain) {
      stops = gradient_stops(g);
      if (!stops.empty()) break;
    }
    if (stops.empty()) return std::nullopt;
    auto last_stop = [&]() -> Paint {
      opacity *= stops.back().opacity;
      return stops.back().color;
    };
    if (stops.size() == 1) return last_stop();
    const std::string* units = find("gradientUnits", "");
    bool bounding_box = units == nullptr || trim_text(*units) != "userSpaceOnUse";
    Transform transform;
    if (const std::string* t = find("gradientTransform", ""))
      transform = parse_transform(*t).value_or(Transform{});
    // objectBoundingBox maps the unit square onto the shape's bounds; a shape with zero width or
    // height, such as a horizontal line, gets no paint.
    if (bounding_box) {
      if (!(bounds.width > 0) || !(bounds.height > 0)) return std::nullopt;
      transform = Transform{bounds.width, 0, 0, bounds.height, bounds.x, bounds.y}.pre_concat(transform);
    }
    const std::string& kind = doc_.elements[first].tag;
    auto coordinate = [&](std::string_view name, Axis axis, float fallback_fraction) -> float {
      const std::string* v = find(name, kind);
      std::optional<Length> l = v != nullptr ? parse_length(*v) : std::nullopt;
      if (!l) l = Length{fallback_fraction * 100, Unit::Percent};
      // In bounding-box units a percentage becomes a fraction, so 50% gives 0.5 and the default x2
      // of 100% gives 1.
      if (bounding_box) return l->unit == Unit::Percent ? l->number / 100 : to_user(*l, axis, c);
      return to_user(*l, axis, c);
    };
    if (kind == "linearGradient") {
      LinearGradient g{coordinate("x1", Axis::X, 0),
                       coordinate("y1", Axis::Y, 0),
                       coordinate("x2", Axis::X, 1),
                       coordinate("y2", Axis::Y, 0),
                       transform,
                       std::move(stops)};
      if (g.x1 == g.x2 && g.y1 == g.y2) {
        // The stops were moved into g, so they are moved back for last_stop to read.
        stops = std::move(g.stops);
        return last_stop();
      }
      return g;
    }
    RadialGradient g;
    g.cx = coordinate("cx", Axis::X, 0.5f);
    g.cy = coordinate("cy", Axis::Y, 0.5f);
    g.r = coordinate("r", Axis::Other, 0.5f);
    // A focus left unset by every gradient in the chain falls back to the centre.
    g.fx = find("fx", kind) != nullptr ? coordinate("fx", Axis::X, 0.5f) : g.cx;
    g.fy = find("fy", kind) != nullptr ? coordinate("fy", Axis::Y, 0.5f) : g.cy;
    g.fr = coordinate("fr", Axis::Other, 0);
    g.transform = transform;
    if (g.r < 0) return std::nullopt;
    // A zero radius paints the last stop's colour, like a linear gradient whose two ends meet.
    if (g.r == 0) return last_stop();
    g.stops = std::move(stops);
    return g;
  }

  const Document& doc_;
  ReadLimits limits_;
  // Counts every element convert visits plus each symbol or svg that a use element brings in.
  std::size_t nodes_ = 0;
  // Sum of segments of every shape read so far, checked against max_segments.
  std::size_t segments_ = 0;
  std::string failure_;
};

}  // namespace

// Element and style-work limits apply while parsing; the node, depth and segment limits apply
// while reading.
Result<Tree, std::string> read_svg(std::string_view text, const ReadLimits& limits) {
  auto document = parse_document(text, {limits.max_elements, limits.max_style_work});
  if (!document) return Err(std::move(document).error());
  return Reader(*document, limits).read();
}

}  // namespace kovix::codegen::svg
