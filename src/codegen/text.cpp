/*
 * Generates the block for a `text` element: a fresh variable bound to `Text::new` or `Text::auto`,
 * given a content closure, a `LayoutStyle` and a `TextStyle` closure. `text_segments` splits the
 * literal into plain runs and `{expr}` pieces. The content then becomes one of three things: a
 * static string, a `format!` call whose arguments carry source markers, or a translation call.
 * Size, colour (which a transition may animate) and a fixed-order suffix of weight, italic, align
 * and the rest build the style closure; every other attribute becomes a layout call. Names that
 * the closures capture are cloned at the top of the block, and the style closure is hoisted when
 * it clones a name the content closure also uses.
 */
#include "codegen/text.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "codegen/colors.hpp"
#include "codegen/element_style.hpp"
#include "codegen/signals.hpp"
#include "codegen/source_map.hpp"
#include "codegen/style_values.hpp"
#include "codegen/text_scan.hpp"
#include "codegen/transitions.hpp"
#include "component/naming.hpp"
#include "support/number.hpp"
#include "support/unicode.hpp"

namespace kovix::codegen {

namespace {

using component::ViewAttribute;
using component::ViewElement;

constexpr std::string_view kTranslatedContent = "move || {}";
constexpr std::string_view kStaticContent = "|| {}.to_string()";
constexpr std::string_view kFormattedContent = "move || {}";
constexpr std::string_view kFormatCall = "format!({}, {})";
// This is used for a blank interpolation such as `{ }`: the segment text goes unchanged into a
// block.
constexpr std::string_view kBlockArgument = "{ {} }";
// An expression is formatted by reference: the closure that formats it runs again and again and
// keeps what it reads (a block would move a field such as `props.label` out of it).
constexpr std::string_view kBorrowedArgument = "&({})";
// Takes the size, then the colour, then the suffix from `style_suffix`, e.g. `move ||
// TextStyle::new(14.0, Color::BLACK).with_italic(true)`.
constexpr std::string_view kStyleClosure = "move || TextStyle::new({}, {}){}";
// Writes one `let name = name.clone();` per captured name at the top of the block, which shadows
// the outer name inside it.
constexpr std::string_view kClone = "{}    let {} = {}.clone();\n";
constexpr std::string_view kHoistedStyleName = "__text_style";
constexpr std::string_view kHoistedStyle = "{}    let {} = {};\n";
// Indent, name, clone and setup lines, constructor, content, layout, style.
constexpr std::string_view kBlock =
    "{#0}let {#1} = {\n"
    "{#2}"
    "{#0}    {#3}(\n"
    "{#0}        {#4},\n"
    "{#0}        {#5},\n"
    "{#0}        {#6},\n"
    "{#0}    )?\n"
    "{#0}};";

// The attributes with a meaning of their own; every other one is tried as a layout property.
constexpr std::array<std::string_view, 10> kTextAttributes = {
    "size",  "color",    "weight",      "italic",         "align",
    "lines", "ellipsis", "line_height", "letter_spacing", "height",
};

// A weight keyword and its number. `weight_call` compares the keyword exactly after trimming, so
// case matters.
struct NamedWeight {
  std::string_view name;
  std::uint16_t weight;
};
// Several spellings share one weight; for example "semibold", "demibold" and "semi-bold" all give
// 600.
constexpr NamedWeight kWeights[] = {
    {"thin", 100},       {"hairline", 100},  {"extralight", 200}, {"ultralight", 200}, {"extra-light", 200},
    {"light", 300},      {"normal", 400},    {"regular", 400},    {"medium", 500},     {"semibold", 600},
    {"demibold", 600},   {"semi-bold", 600}, {"bold", 700},       {"extrabold", 800},  {"ultrabold", 800},
    {"extra-bold", 800}, {"black", 900},     {"heavy", 900},
};

// An alignment keyword and the `TextAlign` constant it names.
struct NamedAlign {
  std::string_view name;
  std::string_view constant;
};
// Left and right map to Start and End, so "right" emits `.with_align(TextAlign::End)`.
constexpr NamedAlign kAligns[] = {
    {"start", "Start"}, {"left", "Start"}, {"center", "Center"},   {"centre", "Center"},
    {"end", "End"},     {"right", "End"},  {"justify", "Justify"}, {"justified", "Justify"},
};

const ViewAttribute* first_named(const ViewElement& element, std::string_view name) {
  return first_attribute(element.attributes, name);
}

// Accepts whatever `parse_u32` accepts, up to 65535. "70000" gives none, so the `weight` or
// `lines` setting that used it emits nothing.
std::optional<std::uint16_t> parse_u16(std::string_view text) {
  std::optional<std::uint32_t> n = parse_u32(text);
  if (!n || *n > 0xFFFF) return std::nullopt;
  return static_cast<std::uint16_t>(*n);
}

// A bare attribute with an empty value counts as set. Any value other than "true", including "1",
// leaves the flag off.
bool flag_is_set(std::string_view value) {
  const std::string_view v = trim(value);
  return v.empty() || v == "true";
}

// Numbers are tried before names, so "650" gives `.with_weight(650)` even though no keyword has
// that weight. An unknown keyword yields no call rather than an error.
std::string weight_call(std::string_view value) {
  const std::string_view v = trim(value);
  std::optional<std::uint16_t> weight = parse_u16(v);
  if (!weight) {
    for (const NamedWeight& named : kWeights) {
      if (named.name == v) weight = named.weight;
    }
  }
  return weight ? ".with_weight(" + std::to_string(*weight) + ")" : std::string();
}

// A value not in the list gives an empty string, so no alignment call is emitted.
std::string align_call(std::string_view value) {
  const std::string_view v = trim(value);
  for (const NamedAlign& named : kAligns) {
    if (named.name == v) return ".with_align(TextAlign::" + std::string(named.constant) + ")";
  }
  return {};
}

// Emits `.setter(literal)` for a value that `parse_f32` reads, e.g. "1.5" with `with_line_height`.
// Any other value emits nothing.
std::string float_call(std::string_view setter, std::string_view value) {
  std::optional<float> n = parse_f32(trim(value));
  return n ? "." + std::string(setter) + "(" + f32_literal(*n) + ")" : std::string();
}

// The calls of the text-style suffix, in their fixed order.
std::string style_suffix(const ViewElement& element) {
  // Only the first attribute of each name counts, and values that fail to parse are dropped
  // silently, so the suffix may be empty.
  std::string out;
  if (const ViewAttribute* a = first_named(element, "weight")) out += weight_call(a->value);
  if (const ViewAttribute* a = first_named(element, "italic"); a && flag_is_set(a->value))
    out += ".with_italic(true)";
  if (const ViewAttribute* a = first_named(element, "align")) out += align_call(a->value);
  if (const ViewAttribute* a = first_named(element, "lines")) {
    if (std::optional<std::uint16_t> n = parse_u16(trim(a->value)))
      out += ".with_max_lines(" + std::to_string(*n) + ")";
  }
  if (const ViewAttribute* a = first_named(element, "ellipsis"); a && flag_is_set(a->value))
    out += ".with_ellipsis(true)";
  if (const ViewAttribute* a = first_named(element, "line_height"))
    out += float_call("with_line_height", a->value);
  if (const ViewAttribute* a = first_named(element, "letter_spacing"))
    out += float_call("with_letter_spacing", a->value);
  return out;
}

// Escapes braces for a `format!` string: "a{b}" becomes "a{{b}}".
std::string doubled_braces(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '{' || c == '}') out += c;
    out += c;
  }
  return out;
}

// Where the bytes [start, start + length) of the unescaped literal are in the component text;
// none when an escape lies among them, so that their copy in the module differs from the source.
std::optional<std::size_t> literal_source_offset(const ViewElement& element, std::size_t start,
                                                 std::size_t length) {
  // `text_escapes` must be sorted ascending for `lower_bound` to work, and each escape before
  // `start` adds one byte to the offset. With text_offset 10 and escapes {3}, a run at 5 of length
  // 2 maps to 16; with escapes {6}, the run holds an escape and gives none.
  const auto& escapes = element.text_escapes;
  const auto first = std::lower_bound(escapes.begin(), escapes.end(), start);
  if (first != escapes.end() && *first < start + length) return std::nullopt;
  return element.text_offset + start + static_cast<std::size_t>(first - escapes.begin());
}

std::string interpolation_argument(const ViewElement& element, const TextSegment& segment) {
  // The start of the trimmed expression moves past its leading white space, so the marker covers
  // only the expression. For "{ count }" with position 7, "count" starts at byte 8.
  const std::string_view e = trim(segment.text);
  if (e.empty()) return fill(kBlockArgument, {segment.text});
  const std::size_t leading = segment.text.size() - trim_start(segment.text).size();
  const std::optional<std::size_t> source =
      literal_source_offset(element, segment.position + leading, e.size());
  // An expression that contains `$` reads signals. Its rewritten code is always borrowed, and the
  // source offset (or none) goes to the rewriter instead of to a marker.
  if (e.find('$') != std::string_view::npos)
    return fill(kBorrowedArgument, {rewrite_signal_reads(e, true, source)});
  const std::string marked = (source ? expr_marker(*source, e.size()) : std::string()) + std::string(e);
  // A bare identifier is passed as it is, since `format!` takes its arguments by reference.
  // Anything else, such as `props.label` or `a + b`, is wrapped in `&(...)`.
  return component::is_rust_identifier(e) ? marked : fill(kBorrowedArgument, {marked});
}

}  // namespace

std::vector<std::string> interpolated_expressions(const ViewElement& element) {
  std::vector<std::string> out;
  // A translated literal is never split, so it yields no expressions. The expression texts are
  // returned untrimmed.
  if (element.text_translated) return out;
  for (TextSegment& segment : text_segments(element.text.value_or(std::string()))) {
    if (segment.expression) out.push_back(std::move(segment.text));
  }
  return out;
}

std::optional<std::string> formatted_text(const ViewElement& element) {
  if (element.text_translated) return std::nullopt;
  const std::vector<TextSegment> segments = text_segments(element.text.value_or(std::string()));
  const bool interpolated =
      std::any_of(segments.begin(), segments.end(), [](const TextSegment& s) { return s.expression; });
  // Returns none when nothing is interpolated, so `content_code` falls back to a static string.
  if (!interpolated) return std::nullopt;
  std::string format;
  std::string arguments;
  // For example, "Hi {name}!" gives the format string "Hi {}!" and one argument, `name` preceded
  // by its marker. Literal braces that came from "{{" are doubled back for `format!`.
  for (const TextSegment& segment : segments) {
    if (!segment.expression) {
      format += doubled_braces(segment.text);
      continue;
    }
    format += "{}";
    if (!arguments.empty()) arguments += ", ";
    arguments += interpolation_argument(element, segment);
  }
  return fill(kFormatCall, {rust_string_literal(format), arguments});
}

namespace {

std::string content_code(const ViewElement& element) {
  const std::string literal = element.text.value_or(std::string());
  // The cases are chosen in order: translated first, then interpolated, then static.
  if (element.text_translated) return fill(kTranslatedContent, {translation_call(literal)});
  if (std::optional<std::string> formatted = formatted_text(element))
    return fill(kFormattedContent, {*formatted});
  const std::vector<TextSegment> segments = text_segments(literal);
  // Without interpolations, `text_segments` returns at most one run, holding all the text with
  // "{{" and "}}" already reduced. An empty literal gives no segment and therefore an empty
  // string.
  return fill(kStaticContent, {rust_string_literal(segments.empty() ? "" : segments[0].text)});
}

// A numeric value that uses a signal reads it: the style closure runs again when it changes.
std::string size_code(const CodegenContext& context, std::string_view value) {
  const std::string code = number_value_code(value, context.theme, context.constants_for(value));
  // Only code that contains `$` is rewritten, and the attribute `value` is passed as the source
  // text for the rewrite.
  return code.find('$') == std::string::npos ? code : rewrite_signal_reads(code, true, value);
}

}  // namespace

std::vector<TextSegment> text_segments(std::string_view literal) {
  std::vector<TextSegment> out;
  std::string run;
  // Closes the current literal run. Empty runs are never pushed, so nothing sits between two
  // adjacent expressions.
  auto end_run = [&] {
    if (!run.empty()) out.push_back(TextSegment{std::move(run), false, 0});
    run.clear();
  };
  std::size_t i = 0;
  while (i < literal.size()) {
    const char c = literal[i];
    // Doubled braces are checked before a lone "{", so "{{x}" becomes the text "{x}" and not an
    // expression.
    if (c == '{' && i + 1 < literal.size() && literal[i + 1] == '{') {
      run += '{';
      i += 2;
    } else if (c == '}' && i + 1 < literal.size() && literal[i + 1] == '}') {
      run += '}';
      i += 2;
    } else if (c == '{') {
      end_run();
      const std::size_t start = i + 1;
      // In "a{x}c", the expression "x" has position 2 and scanning resumes at "c". An unclosed
      // "{x" takes the rest of the literal as its expression.
      const std::size_t close = literal.find('}', start);
      const std::size_t stop = close == std::string_view::npos ? literal.size() : close;
      out.push_back(TextSegment{std::string(literal.substr(start, stop - start)), true, start});
      i = close == std::string_view::npos ? literal.size() : close + 1;
    } else {
      run += c;
      ++i;
    }
  }
  end_run();
  return out;
}

NodeCode emit_text(CodegenContext& context, const ViewElement& element) {
  const std::string name = fresh_var_name(context, "text");
  const std::string indent = indent_text(context.depth);
  const std::string content = content_code(element);

  const ElementTransitions transitions = parse_transition(context.style_classes, element);
  std::vector<std::string> setup_lines;
  const ViewAttribute* size_attribute = first_named(element, "size");
  const ViewAttribute* color_attribute = first_named(element, "color");
  const std::string size =
      size_attribute ? size_code(context, size_attribute->value) : std::string(kDefaultTextSize);
  std::string color =
      color_attribute ? color_value_code(context, color_attribute->value) : std::string(kDefaultTextColor);
  const TransitionMap animated = transitions.map();
  // A `color` transition replaces the colour code with the animated value and may add setup lines,
  // which go into the block's prelude.
  if (auto found = animated.find("color"); found != animated.end())
    color = transition_value(context, found->second, color, setup_lines);
  // These attribute texts tell `closure_clones` which names the style closure must clone; a
  // missing colour contributes an empty text.
  std::vector<std::string> style_texts = {color_attribute ? color_attribute->value : std::string()};
  if (size_attribute) style_texts.push_back(size_attribute->value);
  const std::vector<std::string> style_clones = context.closure_clones(style_texts);
  std::string style = wrap_clones(style_clones, fill(kStyleClosure, {size, color, style_suffix(element)}));

  std::string layout_calls;
  // Every attribute not in `kTextAttributes` is offered to `emit_layout_style`, and names it does
  // not know add nothing.
  for (const ViewAttribute& attribute : element.attributes) {
    if (std::find(kTextAttributes.begin(), kTextAttributes.end(), attribute.name) != kTextAttributes.end())
      continue;
    if (std::optional<std::string> call = emit_layout_style(attribute.name, attribute.value, context.theme,
                                                            context.constants_for(attribute.value)))
      layout_calls += *call;
  }
  // `height` is left out of the loop above so that its call comes first. It also picks the
  // constructor: `Text::new` when a height call was emitted, and `Text::auto` otherwise, including
  // when the height value is not understood.
  std::optional<std::string> height_call;
  if (const ViewAttribute* height = first_named(element, "height"))
    height_call =
        emit_layout_style("height", height->value, context.theme, context.constants_for(height->value));
  const std::string layout = "LayoutStyle::new()" + height_call.value_or(std::string()) + layout_calls;
  const std::string_view constructor = height_call ? "Text::new" : "Text::auto";

  std::string prelude;
  // Only the interpolated expressions can capture: a `$word` in the shown text is text.
  const std::vector<std::string> interpolated = interpolated_expressions(element);
  // The style code is scanned together with the interpolated expressions, so names used by either
  // closure are cloned at the top of the block.
  std::vector<std::string> capture_texts = interpolated;
  capture_texts.push_back(style);
  const std::vector<std::string> captured = context.closure_clones(capture_texts);
  for (const std::string& captured_name : captured)
    append_fill(prelude, kClone, {indent, captured_name, captured_name});
  // The setup lines and transition errors follow the clones, one indent deeper.
  write_setup_lines(prelude, indent + "    ", transitions.errors, setup_lines);
  // The content closure moves what it names (a field such as `lane.cards`, when that is all it
  // reads): a style closure that clones one of those names takes its clone before, not after.
  if (!style_clones.empty()) {
    const std::vector<std::string> content_names = context.closure_clones(interpolated);
    const bool shared = std::any_of(style_clones.begin(), style_clones.end(), [&](const std::string& name) {
      return std::find(content_names.begin(), content_names.end(), name) != content_names.end();
    });
    // Hoisting is needed because the constructor's arguments are evaluated left to right, content
    // before style. Binding `__text_style` in the prelude builds the style before the content
    // closure moves the shared name.
    if (shared) {
      append_fill(prelude, kHoistedStyle, {indent, kHoistedStyleName, style});
      style = std::string(kHoistedStyleName);
    }
  }

  return NodeCode{
      NodeCode::Item{name, fill(kBlock, {indent, name, prelude, constructor, content, layout, style})}};
}

}  // namespace kovix::codegen
