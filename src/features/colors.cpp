/*
 * Turns colour literals into editor swatches and converts between hex text and float channels.
 * parse_hex_color checks every digit before switching on the length, so the helpers that read
 * digit pairs can dereference without a check. document_colors scans the `[style]` lines of the
 * raw text and then walks the parsed view and each preview through collect_node_colors and
 * collect_element_colors. Every step appends to one vector, and all ranges come from a single
 * PositionIndex built over `text`.
 */
#include "features/colors.hpp"

#include <cmath>

#include "features/sections.hpp"
#include "protocol/records.hpp"
#include "protocol/text.hpp"
#include "support/unicode.hpp"

namespace kovix::features {
namespace {

// ASCII hex digits only; any other character, such as 'g', gives none.
std::optional<int> hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return std::nullopt;
}

// Maps a byte to 0..1: 255 gives 1.0 and 0 gives 0.0.
float channel(int byte) { return static_cast<float>(byte) / 255.0f; }

// Precondition: both characters are hex digits; parse_hex_color checks this before calling.
int pair_at(std::string_view text, std::size_t k) {
  return *hex_value(text[k]) * 16 + *hex_value(text[k + 1]);
}

// Example: 0.5 gives 127.5, which rounds to 128; 1.5 clamps to 255.
int to_byte(float value) {
  if (!(value >= 0.0f)) return 0;  // negative (NaN too)
  if (value > 1.0f) return 255;
  return static_cast<int>(std::round(value * 255.0f));  // halves away from zero
}

// A literal colour: a hex colour, or (where names count) one of the named colours.
std::optional<lsp::Color> literal_color(std::string_view value, bool names_count) {
  // A leading '#' always goes to hex parsing, even where names do not count.
  if (value.starts_with('#')) return parse_hex_color(value);
  if (names_count) return named_color(value);
  return std::nullopt;
}

void append(std::vector<lsp::ColorInformation>& colors, lsp::PositionIndex& positions, std::size_t start,
            std::size_t length, const lsp::Color& color) {
  const lsp::Position from = positions.position(start);
  colors.push_back({{from, positions.position(start + length)}, color});
}

// Trimming is used only for parsing; the range covers the whole stored value.
void collect_element_colors(const component::ViewElement& element, lsp::PositionIndex& positions,
                            std::vector<lsp::ColorInformation>& colors) {
  const std::size_t size = positions.text().size();
  for (const component::ViewAttribute& attribute : element.attributes) {
    if (attribute.quoted) continue;
    const auto color = literal_color(trim(attribute.value), is_color_property(attribute.name));
    if (!color) continue;
    // Written as a subtraction so that offset plus length cannot overflow; out-of-range values are
    // skipped.
    if (attribute.value_offset > size || attribute.value.size() > size - attribute.value_offset) continue;
    append(colors, positions, attribute.value_offset, attribute.value.size(), *color);
  }
}

}  // namespace

std::optional<lsp::Color> named_color(std::string_view name) {
  for (const NamedColor& named : kNamedColors) {
    if (named.name == name) return lsp::Color{named.red, named.green, named.blue, named.alpha};
  }
  return std::nullopt;
}

// Multiplying by 17 repeats the digit: 'a' gives 10 * 17 = 170, the same as "aa".
std::uint8_t hex_byte_of(char digit) {
  const auto value = hex_value(digit);
  return value ? static_cast<std::uint8_t>(*value * 17) : 0;
}

std::optional<lsp::Color> parse_hex_color(std::string_view text) {
  if (!text.starts_with('#')) return std::nullopt;
  // Every character after '#' must be a hex digit before the length is checked, so "#" alone fails
  // only at the switch.
  for (std::size_t k = 1; k < text.size(); ++k) {
    if (!hex_value(text[k])) return std::nullopt;
  }
  switch (text.size()) {
    case 9:
      return lsp::Color{channel(pair_at(text, 1)), channel(pair_at(text, 3)), channel(pair_at(text, 5)),
                        channel(pair_at(text, 7))};
    case 7:
      return lsp::Color{channel(pair_at(text, 1)), channel(pair_at(text, 3)), channel(pair_at(text, 5)),
                        1.0f};
    // Short form: each digit is doubled through hex_byte_of, so "#f00" equals "#ff0000".
    case 4:
      return lsp::Color{channel(hex_byte_of(text[1])), channel(hex_byte_of(text[2])),
                        channel(hex_byte_of(text[3])), 1.0f};
    default:
      return std::nullopt;
  }
}

std::string color_to_hex(const lsp::Color& color) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex = "#";
  auto put = [&](int byte) {
    // The high nibble comes first, then the low nibble: 171 gives "ab".
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 15];
  };
  put(to_byte(color.red));
  put(to_byte(color.green));
  put(to_byte(color.blue));
  // Alpha is written only when it is not opaque: alpha 0.5 becomes byte 128, which adds "80".
  if (const int alpha = to_byte(color.alpha); alpha != 255) put(alpha);
  return hex;
}

std::vector<lsp::ColorInformation> document_colors(const component::ComponentFile& component,
                                                   std::string_view text) {
  std::vector<lsp::ColorInformation> colors;
  lsp::PositionIndex positions(text);
  const std::vector<std::string_view> lines = split_lines(text);
  const std::vector<Section> sections = line_sections(text);
  // Both bounds are checked, so a mismatch between the two splits cannot index past either vector.
  for (std::size_t n = 0; n < lines.size() && n < sections.size(); ++n) {
    if (sections[n] != Section::Style) continue;
    const std::string_view line = lines[n];
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    // Lines that open a class (`@name:`) are not constants and are skipped.
    if (trim_start(line.substr(0, colon)).starts_with('@')) continue;
    const std::string_view after = line.substr(colon + 1);
    const std::string_view value = trim(after);
    if (value.empty()) continue;
    // Inside `[style]`, named colours always count, whatever the constant is called.
    const auto color = literal_color(value, true);
    if (!color) continue;
    const std::size_t line_offset = static_cast<std::size_t>(line.data() - text.data());
    // The start skips the colon and the leading blanks. Example: in "  accent: #fff" the colon is
    // at byte 8 and one blank follows, so the value starts 10 bytes into the line.
    const std::size_t start = line_offset + colon + 1 + (after.size() - trim_start(after).size());
    if (start + value.size() > text.size()) continue;
    append(colors, positions, start, value.size(), *color);
  }
  // View swatches follow the style swatches, and each preview's swatches follow in preview order.
  collect_node_colors(component.view, positions, colors);
  for (const component::PreviewSection& preview : component.previews) {
    collect_node_colors(preview.body, positions, colors);
  }
  return colors;
}

void collect_node_colors(const component::ViewNodes& nodes, lsp::PositionIndex& positions,
                         std::vector<lsp::ColorInformation>& colors) {
  // Depth first: an element's own attributes come before its children, then-branches before
  // else-branches, and match arms in order. Other node kinds add nothing.
  for (const component::ViewNode& node : nodes) {
    if (const auto* element = node.get_if<component::ViewElement>()) {
      collect_element_colors(*element, positions, colors);
      collect_node_colors(element->children, positions, colors);
    } else if (const auto* if_node = node.get_if<component::IfNode>()) {
      collect_node_colors(if_node->then_children, positions, colors);
      if (if_node->else_children) collect_node_colors(*if_node->else_children, positions, colors);
    } else if (const auto* for_node = node.get_if<component::ForNode>()) {
      collect_node_colors(for_node->children, positions, colors);
    } else if (const auto* match_node = node.get_if<component::MatchNode>()) {
      for (const component::MatchArm& arm : match_node->arms)
        collect_node_colors(arm.children, positions, colors);
    }
  }
}

}  // namespace kovix::features
