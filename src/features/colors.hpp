#pragma once
// Literal colours of a component: the named colours, the colour properties, hex colour parsing
// and printing, and the document colours (the swatches an editor shows beside each literal).
// Which attribute names take a colour is `is_color_property` in "features/sections.hpp".

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "component/model.hpp"

namespace kovix::lsp {
struct Color;
struct ColorInformation;
class PositionIndex;
}  // namespace kovix::lsp

namespace kovix::features {

struct NamedColor {
  std::string_view name;
  float red;
  float green;
  float blue;
  float alpha;
};

// The colour names the component language knows without any declaration, in completion order.
inline constexpr std::array<NamedColor, 3> kNamedColors = {{
    {"white", 1, 1, 1, 1},
    {"black", 0, 0, 0, 1},
    {"transparent", 0, 0, 0, 0},
}};

// One of kNamedColors by exact name.
std::optional<lsp::Color> named_color(std::string_view name);

// A hex digit written twice, read as a byte ('f' gives 0xff). A non-digit gives 0.
std::uint8_t hex_byte_of(char digit);

// "#rgb", "#rrggbb" or "#rrggbbaa" (either letter case); anything else gives nothing.
std::optional<lsp::Color> parse_hex_color(std::string_view text);

// "#rrggbb", or "#rrggbbaa" when the alpha byte is not 255; lower-case digits. Channels are
// clamped to 0..1 and scaled to bytes rounding halves away from zero.
std::string color_to_hex(const lsp::Color& color);

// The literal colours of the `[style]` lines, then of the view tree, then of each preview body.
// `text` is the text the component was parsed from; ranges are in that text.
std::vector<lsp::ColorInformation> document_colors(const component::ComponentFile& component,
                                                   std::string_view text);

// Appends the literal colours of the unquoted attribute values of a node list, depth first; the
// ranges are positions of the index's text.
void collect_node_colors(const component::ViewNodes& nodes, lsp::PositionIndex& positions,
                         std::vector<lsp::ColorInformation>& colors);

}  // namespace kovix::features
