#pragma once
// The value conversions every emitter shares (numbers, sizes, theme fields, hex colours), the
// layout-property setters of `LayoutStyle`, and the style function of a `[style]` class. None of
// them fails: an unrecognised value passes through as Rust code or gives a fixed fallback, so the
// Rust compiler reports the problem at the mapped line.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "component/model.hpp"

namespace kovix::codegen {

// A Rust float literal: the shortest digits that read back as the same f32, never in exponent
// form, always with a decimal point ("3.0", "0.1", "0.00000015", "30000000000.0"). NaN and the
// infinities, which have no literal, become f32::NAN, f32::INFINITY and f32::NEG_INFINITY.
std::string f32_literal(float value);

// As Rust's `{:?}` writes an f32 ("360.0", "1e16", "1.5e-7"), with the same constants for NaN and
// the infinities. Used where a value may be written in exponent form.
std::string f32_shortest_literal(float value);

// "use_theme::<{}>().{}{}" for a value "theme.<field><rest>" when a theme struct is configured, the
// field is an identifier and the rest is empty or a balanced "."/"(" continuation; none otherwise.
std::optional<std::string> theme_value_code(std::string_view value, const std::optional<std::string>& theme);

// The [style] constant of the given kind that a bare name stands for: the one whose snake-case name
// is the name's ("corner" and "Corner" both name `corner`); null for anything else.
const component::StyleConstant* named_style_constant(std::span<const component::StyleConstant> constants,
                                                     std::string_view name, bool color);

// A theme field access, else the f32 literal of a value that reads as a float (untrimmed), else
// the constant the module declares for a number constant of [style] that the value names
// ("SIZE_CORNER"), else the value unchanged as a Rust expression, preceded by the marker of its
// place in the view when it is a view text without `$` (see view_sources.hpp).
std::string number_value_code(std::string_view value, const std::optional<std::string>& theme,
                              std::span<const component::StyleConstant> constants = {});

// "SizeDimension::Percent(...)" for "N%", else number_value_code of the trimmed value.
std::string size_value_code(std::string_view value, const std::optional<std::string>& theme,
                            std::span<const component::StyleConstant> constants = {});

// "Color::rgba(R.0 / 255.0, G.0 / 255.0, B.0 / 255.0, A.0 / 255.0)" from "#rgb", "#rrggbb" or
// "#rrggbbaa" (leading '#'s removed); digits that do not read give 0, other lengths opaque black.
std::string hex_color_code(std::string_view text);

// The two-character text `c c` read as a base-16 byte; 0 when it does not read.
std::uint8_t doubled_hex_digit(char c);

// The `AlignItems` constant of an `align` value ("start" gives START, "flex-end" FLEX_END).
std::optional<std::string_view> align_keyword(std::string_view value);

// One grid track of a `cols` word ("1fr", "120px", "auto", "80"); none when it does not read.
std::optional<std::string> next_grid_track(std::string_view word);

// The track list of a trimmed `cols` value: "fit N"/"fill N", a column count, or one track per
// word; none when any word fails.
std::optional<std::string> grid_template_tracks(std::string_view value);

// One `LayoutStyle` setter call starting with ".", or none when the name is not a layout property
// or the value is not acceptable for it. A number or size value copied as the Rust expression it
// is written as carries the marker of its place in the view (see number_value_code).
std::optional<std::string> emit_layout_style(std::string_view name, std::string_view value,
                                             const std::optional<std::string>& theme,
                                             std::span<const component::StyleConstant> constants = {});

// The style function of a class, without a final line end: "#[allow(dead_code)]",
// "fn style_<name>() -> LayoutStyle {", "    LayoutStyle::new()", one setter line per layout
// property, "}".
std::string emit_style_fn(const component::StyleClass& style_class, const std::optional<std::string>& theme,
                          std::span<const component::StyleConstant> constants = {});

}  // namespace kovix::codegen
