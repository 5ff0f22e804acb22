/*
 * Turns the property text of a component's style classes into Rust source: float literals, theme
 * field accesses, hex colours, grid tracks and `LayoutStyle` setter calls. emit_style_fn walks a
 * class's properties and asks emit_layout_style for each. That function first tries the number and
 * size tables, then the keyword properties, and gives none for anything else. Number and size
 * values go through number_value_code. It tries, in order, a theme field, a float, a named number
 * constant and a colour rejection, and otherwise copies the text as Rust, either with its signal
 * reads rewritten or with its view-place marker.
 */
#include "codegen/style_values.hpp"

#include <algorithm>
#include <cmath>
#include <variant>

#include "codegen/signals.hpp"
#include "codegen/text_scan.hpp"
#include "component/naming.hpp"
#include "component/parser.hpp"
#include "support/number.hpp"
#include "support/unicode.hpp"

namespace kovix::codegen {

namespace {

// Slots: the theme struct, the snake-case field name, then the rest exactly as written (method
// calls, indexing).
constexpr std::string_view kThemeAccess = "use_theme::<{}>().{}{}";
// Each channel is written as "N.0" so the Rust division is in floats; "#ff8000" gives 255.0,
// 128.0, 0.0 and alpha 255.0, each over 255.0.
constexpr std::string_view kHexColor = "Color::rgba({}.0 / 255.0, {}.0 / 255.0, {}.0 / 255.0, {}.0 / 255.0)";
constexpr std::string_view kPercent = "SizeDimension::Percent({})";
// The first slot is the word itself, "fit" or "fill", so "fit 120px" becomes
// TemplateTrack::fit(TemplateTrack::minmax(TemplateTrack::px(120.0), TemplateTrack::fr(1.0))).
constexpr std::string_view kFitFillTracks =
    "TemplateTrack::{}(TemplateTrack::minmax(TemplateTrack::px({}), TemplateTrack::fr(1.0)))";
// A bare column count: "3" gives TemplateTrack::repeat(3, TemplateTrack::fr(1.0)).
constexpr std::string_view kRepeatTracks = "TemplateTrack::repeat({}, TemplateTrack::fr(1.0))";
// The setters follow, one per line, chained onto `LayoutStyle::new()`; emit_style_fn adds the
// closing brace.
constexpr std::string_view kStyleFnHead =
    "#[allow(dead_code)]\nfn style_{}() -> LayoutStyle {\n    LayoutStyle::new()";

// Shared by both literal forms, so NaN and the infinities always come out as named f32 constants.
std::optional<std::string> non_finite_literal(float value) {
  if (std::isnan(value)) return std::string("f32::NAN");
  if (std::isinf(value)) return std::string(value > 0 ? "f32::INFINITY" : "f32::NEG_INFINITY");
  return std::nullopt;
}

// A pair of hex digits as Rust's u8::from_str_radix(_, 16) reads it: a leading '+' is allowed.
std::optional<std::uint8_t> read_hex_byte(std::string_view text) {
  // The '+' is removed before the emptiness test, so "+" alone does not read.
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  unsigned value = 0;
  for (char c : text) {
    unsigned digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
    // Each digit shifts the value one hex place: "+f" reads 15, "1a" reads 26.
    value = value * 16 + digit;
  }
  // Texts longer than two digits can exceed a byte: "100" reads 256 and is refused.
  if (value > 255) return std::nullopt;
  return static_cast<std::uint8_t>(value);
}

// An unsigned 16-bit decimal with an optional '+', as Rust's u16 parse reads it.
std::optional<std::uint32_t> parse_u16(std::string_view text) {
  std::optional<std::uint32_t> n = parse_u32(text);
  // Anything above 65535, such as "70000", is refused even though it fits in 32 bits.
  if (!n || *n > 0xFFFF) return std::nullopt;
  return n;
}

std::string call(std::string_view pattern, std::string_view arg) { return fill(pattern, {arg}); }

// "col" and "column" are the same direction; any other word gives none, so emit_style_fn writes no
// setter.
std::optional<std::string> direction_call(std::string_view v) {
  if (v == "row") return std::string(".flex_row()");
  if (v == "col" || v == "column") return std::string(".flex_column()");
  if (v == "row_reverse") return std::string(".flex_row_reverse()");
  return std::nullopt;
}

std::optional<std::string> align_self_call(std::string_view v) {
  // The setter name is built from the keyword: "center" gives ".align_self_center()".
  if (v == "end" || v == "start" || v == "center" || v == "stretch")
    return ".align_self_" + std::string(v) + "()";
  return std::nullopt;
}

std::optional<std::string_view> justify_keyword(std::string_view v) {
  if (v == "start") return "START";
  if (v == "end") return "END";
  if (v == "center") return "CENTER";
  // The short names and the hyphenated CSS names map to the same constant.
  if (v == "between" || v == "space-between") return "SPACE_BETWEEN";
  if (v == "around" || v == "space-around") return "SPACE_AROUND";
  if (v == "evenly" || v == "space-evenly") return "SPACE_EVENLY";
  return std::nullopt;
}

// Property names whose value is a plain number, and the setter pattern each maps to.
struct NumberSetter {
  std::string_view name;
  std::string_view pattern;
};
// Scanned in order by emit_layout_style. Short and long spellings share one setter, and the names
// are compared exactly.
constexpr NumberSetter kNumberSetters[] = {
    {"pad", ".padding_all({})"},
    {"padding", ".padding_all({})"},
    {"pad_x", ".padding_horizontal({})"},
    {"padding_x", ".padding_horizontal({})"},
    {"pad_y", ".padding_vertical({})"},
    {"padding_y", ".padding_vertical({})"},
    {"pad_start", ".padding_start({})"},
    {"padding_start", ".padding_start({})"},
    {"pad_end", ".padding_end({})"},
    {"padding_end", ".padding_end({})"},
    {"margin_start", ".margin_start({})"},
    {"margin_end", ".margin_end({})"},
    {"inset_start", ".inset_start({})"},
    {"inset_end", ".inset_end({})"},
    {"gap", ".gap({})"},
    {"gap_x", ".gap_x({})"},
    {"gap_y", ".gap_y({})"},
    {"grow", ".flex_grow({})"},
    {"shrink", ".flex_shrink({})"},
    {"aspect", ".aspect_ratio({})"},
    {"aspect_ratio", ".aspect_ratio({})"},
};

// Property names whose value is a size (a number or a percentage).
constexpr NumberSetter kSizeSetters[] = {
    {"width", ".width({})"},         {"height", ".height({})"},         {"min_width", ".min_width({})"},
    {"max_width", ".max_width({})"}, {"min_height", ".min_height({})"}, {"max_height", ".max_height({})"},
    {"basis", ".flex_basis({})"},    {"flex_basis", ".flex_basis({})"},
};

}  // namespace

std::string f32_literal(float value) {
  if (auto special = non_finite_literal(value)) return *special;
  // A whole number below 2^24 is exact: Display writes its digits, which need only the point.
  if (value == std::trunc(value) && std::fabs(value) < 16777216.0f) {
    // Zero is handled apart because the integer path would drop the sign of -0.0.
    if (value == 0.0f) return std::signbit(value) ? "-0.0" : "0.0";
    // 42.0f goes through the integer 42 and becomes "42.0".
    return std::to_string(static_cast<long>(value)) + ".0";
  }
  // Display gives the shortest round-trip digits without an exponent; whole numbers lack the point.
  std::string text = format_f32_display(value);
  // Values such as 0.1 already carry a point; only whole numbers from 2^24 up lack one, e.g.
  // 30000000000 becomes "30000000000.0".
  if (text.find('.') == std::string::npos) text += ".0";
  return text;
}

std::string f32_shortest_literal(float value) {
  if (auto special = non_finite_literal(value)) return *special;
  return format_f32_debug(value);
}

std::optional<std::string> theme_value_code(std::string_view value, const std::optional<std::string>& theme) {
  std::string_view v = trim(value);
  constexpr std::string_view kPrefix = "theme.";
  // Without a configured theme struct, a "theme." value is not special and falls through to the
  // other readings.
  if (!theme || !v.starts_with(kPrefix)) return std::nullopt;
  std::string_view after = v.substr(kPrefix.size());
  std::size_t end = 0;
  // UTF-8 is decoded so that non-ASCII letters belong to the field; the scan stops at the first
  // code point that is neither '_' nor alphanumeric.
  while (end < after.size()) {
    Utf8Char c = decode_utf8(after, end);
    if (c.code_point != U'_' && !is_unicode_alphanumeric(c.code_point)) break;
    end += c.length;
  }
  std::string_view field = after.substr(0, end);
  if (field.empty() || !component::is_rust_identifier(field)) return std::nullopt;
  std::string_view rest = after.substr(end);
  // After the field, only a member access or a call may follow, so "theme.gap+4" is refused and is
  // then read as plain Rust by the caller.
  if (!rest.empty() && !rest.starts_with('.') && !rest.starts_with('(')) return std::nullopt;
  // Parentheses and brackets share one depth count: ".scale(2)" passes, ".scale(2" ends unbalanced
  // and ").x" goes negative, and both give none.
  long depth = 0;
  for (char c : rest) {
    if (c == '(' || c == '[') ++depth;
    if (c == ')' || c == ']') --depth;
    if (depth < 0) return std::nullopt;
  }
  if (depth != 0) return std::nullopt;
  return fill(kThemeAccess, {*theme, component::to_snake_case(field), rest});
}

const component::StyleConstant* named_style_constant(std::span<const component::StyleConstant> constants,
                                                     std::string_view name, bool color) {
  // Only a run of identifier bytes and hyphens can name a constant; text with spaces, dots or
  // parentheses is never looked up.
  const bool name_like = !name.empty() && std::all_of(name.begin(), name.end(),
                                                      [](char c) { return is_ident_byte(c) || c == '-'; });
  if (!name_like) return nullptr;
  const std::string snake = component::to_snake_case(name);
  if (snake.empty()) return nullptr;
  for (const component::StyleConstant& constant : constants) {
    // A colour lookup considers only Color constants and a number lookup only Number constants;
    // the first match in declaration order wins.
    const bool kind = color ? std::holds_alternative<component::StyleValue::Color>(constant.value.value)
                            : std::holds_alternative<component::StyleValue::Number>(constant.value.value);
    if (kind && component::to_snake_case(constant.name) == snake) return &constant;
  }
  return nullptr;
}

std::string number_value_code(std::string_view value, const std::optional<std::string>& theme,
                              std::span<const component::StyleConstant> constants) {
  // The order decides ambiguity: a theme access wins over everything, and a value that reads as a
  // float is never taken for a constant name.
  if (auto themed = theme_value_code(value, theme)) return *themed;
  if (std::optional<float> number = parse_f32(value)) return f32_literal(*number);
  if (const component::StyleConstant* constant = named_style_constant(constants, trim(value), false))
    return component::prefixed_const_name("SIZE_", constant->name);
  // Any other value is the Rust expression it is written as; a colour (`pad: #1E90FF`) is none.
  if (trim(value).starts_with('#'))
    return "compile_error!(" +
           rust_debug_string("`" + std::string(trim(value)) + "` is a colour: a number is expected here") +
           ")";
  // The copy carries the marker of its place in the view, when it has one, so that questions about
  // the names in it reach the engine. A signal in it is read where the value is computed.
  if (value.find('$') != std::string_view::npos) return rewrite_signal_reads(value, true, value);
  return marked_view_text(value);
}

std::string size_value_code(std::string_view value, const std::optional<std::string>& theme,
                            std::span<const component::StyleConstant> constants) {
  std::string_view v = trim(value);
  if (v.ends_with('%')) {
    if (std::optional<float> n = parse_f32(trim(v.substr(0, v.size() - 1)))) {
      // "50%" gives 0.5 and so SizeDimension::Percent(0.5); spaces before the '%' are trimmed off.
      const float fraction = *n / 100.0f;
      return call(kPercent, f32_literal(fraction));
    }
  }
  // A '%' value whose number does not read, like "a%", still goes on to number_value_code with its
  // '%' kept.
  return number_value_code(v, theme, constants);
}

std::uint8_t doubled_hex_digit(char c) {
  const char pair[2] = {c, c};
  // "f" reads as "ff" = 255 and "a" as "aa" = 170; a non-hex character gives 0.
  return read_hex_byte(std::string_view(pair, 2)).value_or(0);
}

std::string hex_color_code(std::string_view text) {
  while (text.starts_with('#')) text.remove_prefix(1);
  // Bytes, not characters: a non-ASCII byte never reads as a digit, so a pair that holds or cuts
  // into a multi-byte character gives 0.
  unsigned rgba[4] = {0, 0, 0, 255};
  // Short form: each digit is doubled, so "#f80" gives 255, 136, 0 with alpha left at 255.
  if (text.size() == 3) {
    for (std::size_t i = 0; i < 3; ++i) rgba[i] = doubled_hex_digit(text[i]);
  } else if (text.size() == 6 || text.size() == 8) {
    // Pairs fill the channels in order; six digits leave alpha at 255, and "#00000080" sets it to
    // 128. Any other length keeps the opaque black default.
    for (std::size_t i = 0; i * 2 < text.size(); ++i)
      rgba[i] = read_hex_byte(text.substr(i * 2, 2)).value_or(0);
  }
  const std::string r = std::to_string(rgba[0]), g = std::to_string(rgba[1]), b = std::to_string(rgba[2]),
                    a = std::to_string(rgba[3]);
  return fill(kHexColor, {r, g, b, a});
}

std::optional<std::string_view> align_keyword(std::string_view value) {
  if (value == "start") return "START";
  if (value == "end") return "END";
  if (value == "center") return "CENTER";
  if (value == "stretch") return "STRETCH";
  if (value == "flex-start") return "FLEX_START";
  if (value == "flex-end") return "FLEX_END";
  return std::nullopt;
}

std::optional<std::string> next_grid_track(std::string_view word) {
  // Suffixes are tested before the bare number; a suffixed word whose number fails gives none
  // rather than falling through.
  if (word.ends_with("fr")) {
    if (auto n = parse_f32(word.substr(0, word.size() - 2)))
      return call("TemplateTrack::fr({})", f32_literal(*n));
    return std::nullopt;
  }
  if (word.ends_with("px")) {
    if (auto n = parse_f32(word.substr(0, word.size() - 2)))
      return call("TemplateTrack::px({})", f32_literal(*n));
    return std::nullopt;
  }
  if (word == "auto") return std::string("TemplateTrack::auto()");
  // A bare number is a pixel track: "80" gives TemplateTrack::px(80.0).
  if (auto n = parse_f32(word)) return call("TemplateTrack::px({})", f32_literal(*n));
  return std::nullopt;
}

std::optional<std::string> grid_template_tracks(std::string_view value) {
  std::vector<std::string> words = component::split_tokens(value);
  if (words.size() == 2 && (words[0] == "fit" || words[0] == "fill")) {
    std::string_view size = words[1];
    // The size is cut at its first "px", so "fit 120px" and "fit 120" both read 120.
    size = size.substr(0, size.find("px"));
    std::optional<float> n = parse_f32(size);
    if (!n) return std::nullopt;
    return fill(kFitFillTracks, {words[0], f32_literal(*n)});
  }
  // The count is tried on the whole value, so "3" repeats three flexible columns, while "3.0" or
  // "3 4" go word by word as pixel tracks.
  if (std::optional<std::uint32_t> count = parse_u32(value))
    return call(kRepeatTracks, std::to_string(*count));
  // An empty value has no words and gives an empty track list, not none.
  std::string out;
  for (std::size_t i = 0; i < words.size(); ++i) {
    std::optional<std::string> track = next_grid_track(words[i]);
    if (!track) return std::nullopt;
    if (i > 0) out += ", ";
    out += *track;
  }
  return out;
}

std::optional<std::string> emit_layout_style(std::string_view name, std::string_view value,
                                             const std::optional<std::string>& theme,
                                             std::span<const component::StyleConstant> constants) {
  const std::string_view v = trim(value);
  // Table lookups come first; the remaining properties below take keyword values and yield none on
  // anything unknown.
  for (const NumberSetter& setter : kNumberSetters) {
    if (setter.name == name) return call(setter.pattern, number_value_code(v, theme, constants));
  }
  for (const NumberSetter& setter : kSizeSetters) {
    if (setter.name == name) return call(setter.pattern, size_value_code(v, theme, constants));
  }
  if (name == "direction") return direction_call(v);
  if (name == "wrap") {
    // An empty value, "wrap" or "true" turns wrapping on; any other value, such as "false", writes
    // no setter.
    if (v.empty() || v == "wrap" || v == "true") return std::string(".flex_wrap()");
    return std::nullopt;
  }
  if (name == "align") {
    if (auto keyword = align_keyword(v)) return call(".align_items(AlignItems::{})", *keyword);
    return std::nullopt;
  }
  if (name == "self") return align_self_call(v);
  if (name == "justify") {
    if (auto keyword = justify_keyword(v)) return call(".justify_content(JustifyContent::{})", *keyword);
    return std::nullopt;
  }
  if (name == "cols") {
    if (auto tracks = grid_template_tracks(v))
      return call(".display_grid().grid_template_columns(vec![{}])", *tracks);
    return std::nullopt;
  }
  if (name == "span" || name == "row_span") {
    // "span: 2" gives ".grid_column_span(2)"; a value above 65535 or not a decimal gives none.
    std::optional<std::uint32_t> n = parse_u16(v);
    if (!n) return std::nullopt;
    return call(name == "span" ? ".grid_column_span({})" : ".grid_row_span({})", std::to_string(*n));
  }
  return std::nullopt;
}

std::string emit_style_fn(const component::StyleClass& style_class, const std::optional<std::string>& theme,
                          std::span<const component::StyleConstant> constants) {
  std::string out = call(kStyleFnHead, component::to_snake_case(style_class.name));
  // Properties are visited in their stored order, and any that gives none is skipped without a
  // trace.
  for (const auto& [key, value] : style_class.properties) {
    if (std::optional<std::string> setter = emit_layout_style(key, value, theme, constants)) {
      // Eight spaces indent each setter under "    LayoutStyle::new()" so the calls read as one
      // chain.
      out += "\n        ";
      out += *setter;
    }
  }
  // Ends with the closing brace and no line end, as the header of emit_style_fn promises.
  out += "\n}";
  return out;
}

}  // namespace kovix::codegen
