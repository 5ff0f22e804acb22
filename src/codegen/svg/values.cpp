/*
 * Parses SVG attribute and CSS property values and builds the transform that fits a viewBox into a
 * viewport. The values are numbers, lengths, colours, fragment url references, paints, transform
 * lists, viewBox, preserveAspectRatio and opacity. NumberScanner is the shared tokenizer: a cursor
 * whose number() consumes one number and leaves position just past it, so list and function
 * parsers call it in a loop and skip separators between calls. Most public parsers return nullopt
 * when text is left unread, while parse_aspect_ratio falls back to a default-constructed
 * AspectRatio. parse_transform composes its functions with Transform::pre_concat, defined at the
 * end.
 */
#include "codegen/svg/values.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <iterator>

#include "support/number.hpp"

namespace kovix::codegen::svg {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// ASCII-only lowercasing that, unlike std::tolower, does not depend on the locale.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowercase(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), lower);
  return out;
}

// ASCII case-insensitive comparison, used for keywords such as "none" and the "url(" prefix.
bool equals_ignore_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// rgb packs red, green and blue as 0xRRGGBB; parse_color unpacks it by shifting.
struct NamedColor {
  std::string_view name;
  std::uint32_t rgb;
};

// The CSS colour keywords, sorted by name for binary search.
constexpr NamedColor kNamedColors[] = {
    {"aliceblue", 0xf0f8ff},
    {"antiquewhite", 0xfaebd7},
    {"aqua", 0x00ffff},
    {"aquamarine", 0x7fffd4},
    {"azure", 0xf0ffff},
    {"beige", 0xf5f5dc},
    {"bisque", 0xffe4c4},
    {"black", 0x000000},
    {"blanchedalmond", 0xffebcd},
    {"blue", 0x0000ff},
    {"blueviolet", 0x8a2be2},
    {"brown", 0xa52a2a},
    {"burlywood", 0xdeb887},
    {"cadetblue", 0x5f9ea0},
    {"chartreuse", 0x7fff00},
    {"chocolate", 0xd2691e},
    {"coral", 0xff7f50},
    {"cornflowerblue", 0x6495ed},
    {"cornsilk", 0xfff8dc},
    {"crimson", 0xdc143c},
    {"cyan", 0x00ffff},
    {"darkblue", 0x00008b},
    {"darkcyan", 0x008b8b},
    {"darkgoldenrod", 0xb8860b},
    {"darkgray", 0xa9a9a9},
    {"darkgreen", 0x006400},
    {"darkgrey", 0xa9a9a9},
    {"darkkhaki", 0xbdb76b},
    {"darkmagenta", 0x8b008b},
    {"darkolivegreen", 0x556b2f},
    {"darkorange", 0xff8c00},
    {"darkorchid", 0x9932cc},
    {"darkred", 0x8b0000},
    {"darksalmon", 0xe9967a},
    {"darkseagreen", 0x8fbc8f},
    {"darkslateblue", 0x483d8b},
    {"darkslategray", 0x2f4f4f},
    {"darkslategrey", 0x2f4f4f},
    {"darkturquoise", 0x00ced1},
    {"darkviolet", 0x9400d3},
    {"deeppink", 0xff1493},
    {"deepskyblue", 0x00bfff},
    {"dimgray", 0x696969},
    {"dimgrey", 0x696969},
    {"dodgerblue", 0x1e90ff},
    {"firebrick", 0xb22222},
    {"floralwhite", 0xfffaf0},
    {"forestgreen", 0x228b22},
    {"fuchsia", 0xff00ff},
    {"gainsboro", 0xdcdcdc},
    {"ghostwhite", 0xf8f8ff},
    {"gold", 0xffd700},
    {"goldenrod", 0xdaa520},
    {"gray", 0x808080},
    {"green", 0x008000},
    {"greenyellow", 0xadff2f},
    {"grey", 0x808080},
    {"honeydew", 0xf0fff0},
    {"hotpink", 0xff69b4},
    {"indianred", 0xcd5c5c},
    {"indigo", 0x4b0082},
    {"ivory", 0xfffff0},
    {"khaki", 0xf0e68c},
    {"lavender", 0xe6e6fa},
    {"lavenderblush", 0xfff0f5},
    {"lawngreen", 0x7cfc00},
    {"lemonchiffon", 0xfffacd},
    {"lightblue", 0xadd8e6},
    {"lightcoral", 0xf08080},
    {"lightcyan", 0xe0ffff},
    {"lightgoldenrodyellow", 0xfafad2},
    {"lightgray", 0xd3d3d3},
    {"lightgreen", 0x90ee90},
    {"lightgrey", 0xd3d3d3},
    {"lightpink", 0xffb6c1},
    {"lightsalmon", 0xffa07a},
    {"lightseagreen", 0x20b2aa},
    {"lightskyblue", 0x87cefa},
    {"lightslategray", 0x778899},
    {"lightslategrey", 0x778899},
    {"lightsteelblue", 0xb0c4de},
    {"lightyellow", 0xffffe0},
    {"lime", 0x00ff00},
    {"limegreen", 0x32cd32},
    {"linen", 0xfaf0e6},
    {"magenta", 0xff00ff},
    {"maroon", 0x800000},
    {"mediumaquamarine", 0x66cdaa},
    {"mediumblue", 0x0000cd},
    {"mediumorchid", 0xba55d3},
    {"mediumpurple", 0x9370db},
    {"mediumseagreen", 0x3cb371},
    {"mediumslateblue", 0x7b68ee},
    {"mediumspringgreen", 0x00fa9a},
    {"mediumturquoise", 0x48d1cc},
    {"mediumvioletred", 0xc71585},
    {"midnightblue", 0x191970},
    {"mintcream", 0xf5fffa},
    {"mistyrose", 0xffe4e1},
    {"moccasin", 0xffe4b5},
    {"navajowhite", 0xffdead},
    {"navy", 0x000080},
    {"oldlace", 0xfdf5e6},
    {"olive", 0x808000},
    {"olivedrab", 0x6b8e23},
    {"orange", 0xffa500},
    {"orangered", 0xff4500},
    {"orchid", 0xda70d6},
    {"palegoldenrod", 0xeee8aa},
    {"palegreen", 0x98fb98},
    {"paleturquoise", 0xafeeee},
    {"palevioletred", 0xdb7093},
    {"papayawhip", 0xffefd5},
    {"peachpuff", 0xffdab9},
    {"peru", 0xcd853f},
    {"pink", 0xffc0cb},
    {"plum", 0xdda0dd},
    {"powderblue", 0xb0e0e6},
    {"purple", 0x800080},
    {"red", 0xff0000},
    {"rosybrown", 0xbc8f8f},
    {"royalblue", 0x4169e1},
    {"saddlebrown", 0x8b4513},
    {"salmon", 0xfa8072},
    {"sandybrown", 0xf4a460},
    {"seagreen", 0x2e8b57},
    {"seashell", 0xfff5ee},
    {"sienna", 0xa0522d},
    {"silver", 0xc0c0c0},
    {"skyblue", 0x87ceeb},
    {"slateblue", 0x6a5acd},
    {"slategray", 0x708090},
    {"slategrey", 0x708090},
    {"snow", 0xfffafa},
    {"springgreen", 0x00ff7f},
    {"steelblue", 0x4682b4},
    {"tan", 0xd2b48c},
    {"teal", 0x008080},
    {"thistle", 0xd8bfd8},
    {"tomato", 0xff6347},
    {"turquoise", 0x40e0d0},
    {"violet", 0xee82ee},
    {"wheat", 0xf5deb3},
    {"white", 0xffffff},
    {"whitesmoke", 0xf5f5f5},
    {"yellow", 0xffff00},
    {"yellowgreen", 0x9acd32},
};

// The value of one hex digit in either case, or nullopt for any other character.
std::optional<int> hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = lower(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return std::nullopt;
}

// NaN and every value up to 0 give 0 through the !(v > 0) test; values in range round to nearest,
// e.g. 127.5 becomes 128.
std::uint8_t to_byte(float v) {
  if (!(v > 0)) return 0;
  if (v >= 255) return 255;
  return static_cast<std::uint8_t>(std::lround(v));
}

// Takes the digits after '#'. With three or four digits, multiplying by 17 doubles each digit, so
// "f80" gives 255, 136, 0; with six or eight digits, pairs form the bytes. The fourth digit, or
// the last pair, sets alpha as a fraction of 255, e.g. "80" gives 128/255 ≈ 0.502. Any other
// length fails, and more than eight digits is rejected before the array is filled.
std::optional<Color> parse_hex(std::string_view hex) {
  std::array<int, 8> digits{};
  if (hex.size() > digits.size()) return std::nullopt;
  for (std::size_t i = 0; i < hex.size(); ++i) {
    auto v = hex_value(hex[i]);
    if (!v) return std::nullopt;
    digits[i] = *v;
  }
  Color color;
  if (hex.size() == 3 || hex.size() == 4) {
    color.rgb = {static_cast<std::uint8_t>(digits[0] * 17), static_cast<std::uint8_t>(digits[1] * 17),
                 static_cast<std::uint8_t>(digits[2] * 17)};
    if (hex.size() == 4) color.alpha = static_cast<float>(digits[3] * 17) / 255.0f;
    return color;
  }
  if (hex.size() == 6 || hex.size() == 8) {
    color.rgb = {static_cast<std::uint8_t>(digits[0] * 16 + digits[1]),
                 static_cast<std::uint8_t>(digits[2] * 16 + digits[3]),
                 static_cast<std::uint8_t>(digits[4] * 16 + digits[5])};
    if (hex.size() == 8) color.alpha = static_cast<float>(digits[6] * 16 + digits[7]) / 255.0f;
    return color;
  }
  return std::nullopt;
}

// The arguments of rgb(...) or hsl(...): numbers or percentages, separated by commas or spaces,
// the alpha perhaps after a "/".
struct FunctionArgument {
  float value;
  bool percent;
};

// Commas, slashes and spaces serve interchangeably as separators, so "255 0 0 / 50%" and
// "255,0,0,.5" both give four arguments. At most one comma or slash is consumed between numbers,
// so "1,,2" fails at the second comma.
std::optional<std::vector<FunctionArgument>> function_arguments(std::string_view text) {
  std::vector<FunctionArgument> out;
  NumberScanner scanner{text};
  scanner.skip_spaces();
  while (!scanner.at_end()) {
    auto number = scanner.number();
    if (!number) return std::nullopt;
    bool percent = false;
    if (!scanner.at_end() && text[scanner.position] == '%') {
      percent = true;
      ++scanner.position;
    } else {
      // Units of hue (deg) are accepted and ignored.
      while (!scanner.at_end() && std::isalpha(static_cast<unsigned char>(text[scanner.position]))) {
        ++scanner.position;
      }
    }
    out.push_back({*number, percent});
    scanner.skip_spaces();
    if (!scanner.at_end() && (text[scanner.position] == ',' || text[scanner.position] == '/')) {
      ++scanner.position;
      scanner.skip_spaces();
    }
  }
  return out;
}

// hue is in sixths of a turn and is wrapped once into [0, 6), which suffices because callers shift
// it by at most 2. The channel rises from t1 to t2 over the first sixth, stays at t2 for two,
// falls over one and stays at t1 for the last two.
float hue_to_rgb(float t1, float t2, float hue) {
  if (hue < 0) hue += 6;
  if (hue >= 6) hue -= 6;
  if (hue < 1) return (t2 - t1) * hue + t1;
  if (hue < 3) return t2;
  if (hue < 4) return (t2 - t1) * (4 - hue) + t1;
  return t1;
}

// Three or four arguments are taken whichever of the names is used. The fourth is alpha, given as
// a fraction or a percentage and clamped to [0, 1]. Unknown function names fail.
std::optional<Color> parse_color_function(std::string_view name, std::string_view args) {
  auto list = function_arguments(args);
  if (!list || (list->size() != 3 && list->size() != 4)) return std::nullopt;
  Color color;
  if (list->size() == 4) {
    const FunctionArgument& a = (*list)[3];
    color.alpha = std::clamp(a.percent ? a.value / 100.0f : a.value, 0.0f, 1.0f);
  }
  if (name == "rgb" || name == "rgba") {
    std::array<std::uint8_t, 3> channels{};
    for (int i = 0; i < 3; ++i) {
      const FunctionArgument& a = (*list)[i];
      // Percentages scale to 255, so 50% becomes 127.5 and rounds to 128; to_byte clamps
      // out-of-range channels.
      channels[i] = to_byte(a.percent ? a.value * 255.0f / 100.0f : a.value);
    }
    color.rgb = {channels[0], channels[1], channels[2]};
    return color;
  }
  // Hue in degrees is folded into [0, 360) and turned into sixths. Saturation and lightness are
  // divided by 100 whether or not a '%' was written. For hsl(120, 100%, 50%): hue is 2, t2 is 1
  // and t1 is 0, so red reads hue 4 and gives 0, green reads hue 2 and gives 255, and blue reads
  // hue 0 and gives 0.
  if (name == "hsl" || name == "hsla") {
    float hue = std::fmod((*list)[0].value, 360.0f);
    if (hue < 0) hue += 360;
    hue /= 60;
    float saturation = std::clamp((*list)[1].value / 100.0f, 0.0f, 1.0f);
    float lightness = std::clamp((*list)[2].value / 100.0f, 0.0f, 1.0f);
    float t2 =
        lightness <= 0.5f ? lightness * (saturation + 1) : lightness + saturation - lightness * saturation;
    float t1 = lightness * 2 - t2;
    color.rgb = {to_byte(hue_to_rgb(t1, t2, hue + 2) * 255), to_byte(hue_to_rgb(t1, t2, hue) * 255),
                 to_byte(hue_to_rgb(t1, t2, hue - 2) * 255)};
    return color;
  }
  return std::nullopt;
}

// Numbers separated by whitespace with at most one comma, as transform arguments and viewBox use;
// empty text gives an empty list.
std::optional<std::vector<float>> number_list(std::string_view text) {
  std::vector<float> out;
  NumberScanner scanner{text};
  scanner.skip_spaces();
  while (!scanner.at_end()) {
    auto n = scanner.number();
    if (!n) return std::nullopt;
    out.push_back(*n);
    scanner.skip_separator();
  }
  return out;
}

// Degrees-to-radians factor for rotate and skew angles.
constexpr float kDegrees = 3.14159265358979323846f / 180.0f;

}  // namespace

// Returns an owned copy, which callers then view through NumberScanner or substrings.
std::string trim_text(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return std::string(text);
}

void NumberScanner::skip_spaces() {
  while (!at_end() && is_space(text[position])) ++position;
}

// Consumes at most one comma with whitespace on either side, so "1,,2" leaves a comma that the
// next number() rejects.
void NumberScanner::skip_separator() {
  skip_spaces();
  if (!at_end() && text[position] == ',') {
    ++position;
    skip_spaces();
  }
}

// Reads an optional sign, digits, an optional fraction and an optional exponent; "5." and ".5" are
// numbers but "." is not. An 'e' counts as an exponent only when a digit follows, so "2ex" reads 2
// and leaves "ex" for a unit. On failure, including a result that is not finite, position stays
// where it was.
std::optional<float> NumberScanner::number() {
  std::size_t start = position;
  std::size_t i = position;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < text.size() && is_digit(text[i])) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    std::size_t frac = i + 1;
    std::size_t frac_digits = 0;
    while (frac < text.size() && is_digit(text[frac])) ++frac, ++frac_digits;
    if (frac_digits > 0 || digits > 0) {
      i = frac;
      digits += frac_digits;
    }
  }
  if (digits == 0) return std::nullopt;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t e = i + 1;
    if (e < text.size() && (text[e] == '+' || text[e] == '-')) ++e;
    if (e < text.size() && is_digit(text[e])) {
      while (e < text.size() && is_digit(text[e])) ++e;
      i = e;
    }
  }
  auto value = parse_f32(text.substr(start, i - start));
  if (!value || !std::isfinite(*value)) return std::nullopt;
  position = i;
  return value;
}

// Reads one '0' or '1' with no separator required, so "10" yields two flags over two calls.
std::optional<bool> NumberScanner::flag() {
  if (at_end() || (text[position] != '0' && text[position] != '1')) return std::nullopt;
  return text[position++] == '1';
}

// The whole trimmed text must be one number, so "1px" and "1 2" fail.
std::optional<float> parse_number(std::string_view text) {
  std::string trimmed = trim_text(text);
  NumberScanner scanner{trimmed};
  auto n = scanner.number();
  if (!n || !scanner.at_end()) return std::nullopt;
  return n;
}

// The unit must directly follow the number and is matched case-insensitively, so "10PX" is
// accepted but "10 px" fails. No suffix gives Unit::None. Nothing is converted between units here.
std::optional<Length> parse_length(std::string_view text) {
  std::string trimmed = trim_text(text);
  NumberScanner scanner{trimmed};
  auto n = scanner.number();
  if (!n) return std::nullopt;
  std::string unit = lowercase(std::string_view(trimmed).substr(scanner.position));
  static constexpr std::pair<std::string_view, Unit> kUnits[] = {
      {"", Unit::None}, {"px", Unit::Px}, {"em", Unit::Em}, {"ex", Unit::Ex}, {"in", Unit::In},
      {"cm", Unit::Cm}, {"mm", Unit::Mm}, {"pt", Unit::Pt}, {"pc", Unit::Pc}, {"%", Unit::Percent},
  };
  for (const auto& [name, u] : kUnits) {
    if (unit == name) return Length{*n, u};
  }
  return std::nullopt;
}

// "none" and empty text both give an empty list. Items are split by any mix of whitespace and
// commas, so "5, 10%" gives two lengths, and one invalid item fails the whole list.
std::optional<std::vector<Length>> parse_length_list(std::string_view text) {
  std::vector<Length> out;
  std::string trimmed = trim_text(text);
  if (trimmed == "none") return out;
  std::size_t i = 0;
  while (i < trimmed.size()) {
    while (i < trimmed.size() && (is_space(trimmed[i]) || trimmed[i] == ',')) ++i;
    std::size_t start = i;
    while (i < trimmed.size() && !is_space(trimmed[i]) && trimmed[i] != ',') ++i;
    if (i == start) break;
    auto length = parse_length(std::string_view(trimmed).substr(start, i - start));
    if (!length) return std::nullopt;
    out.push_back(*length);
  }
  return out;
}

// Checked in this order: '#' means hex; any '(' means a colour function whose text must end in
// ')'; then "transparent", which is black at alpha 0; then a keyword. Names are lowercased first,
// so "RGB (1,2,3)" is read as rgb.
std::optional<Color> parse_color(std::string_view text) {
  std::string value = trim_text(text);
  if (value.empty()) return std::nullopt;
  if (value[0] == '#') return parse_hex(std::string_view(value).substr(1));
  if (std::size_t open = value.find('('); open != std::string::npos) {
    if (value.back() != ')') return std::nullopt;
    std::string name = lowercase(trim_text(std::string_view(value).substr(0, open)));
    return parse_color_function(name, std::string_view(value).substr(open + 1, value.size() - open - 2));
  }
  std::string name = lowercase(value);
  if (name == "transparent") return Color{{0, 0, 0}, 0};
  // lower_bound relies on the table's sort order, and a hit must also equal the name exactly.
  auto found = std::lower_bound(std::begin(kNamedColors), std::end(kNamedColors), name,
                                [](const NamedColor& c, const std::string& n) { return c.name < n; });
  if (found == std::end(kNamedColors) || found->name != name) return std::nullopt;
  return Color{{static_cast<std::uint8_t>(found->rgb >> 16), static_cast<std::uint8_t>(found->rgb >> 8),
                static_cast<std::uint8_t>(found->rgb)},
               1};
}

// Only fragment references are accepted. After "url(" in any case, with optional quotes and
// spaces, the target must start with '#', which is kept: "url( '#a' )" gives "#a". Text after the
// first ')' is ignored here.
std::optional<std::string> parse_url(std::string_view text) {
  std::string value = trim_text(text);
  if (value.size() < 5 || !equals_ignore_case(std::string_view(value).substr(0, 4), "url("))
    return std::nullopt;
  std::size_t close = value.find(')');
  if (close == std::string::npos) return std::nullopt;
  std::string inner = trim_text(std::string_view(value).substr(4, close - 4));
  if (inner.size() >= 2 && (inner.front() == '"' || inner.front() == '\'') && inner.back() == inner.front()) {
    inner = trim_text(std::string_view(inner).substr(1, inner.size() - 2));
  }
  if (inner.empty() || inner[0] != '#') return std::nullopt;
  return inner;
}

// Accepts "none", "currentColor", a colour, or a url reference optionally followed by one of those
// three as a fallback. "url(#g) red" gives a Url paint with a red fallback colour. fallback_kind
// is assigned only when text follows, and a fallback outside the three fails the whole paint.
std::optional<PaintValue> parse_paint(std::string_view text) {
  std::string value = trim_text(text);
  PaintValue paint;
  auto simple = [](std::string_view v, PaintValue::Kind& kind, Color& color) {
    if (equals_ignore_case(v, "none")) {
      kind = PaintValue::Kind::None;
    } else if (equals_ignore_case(v, "currentcolor")) {
      kind = PaintValue::Kind::CurrentColor;
    } else if (auto c = parse_color(v)) {
      kind = PaintValue::Kind::Color;
      color = *c;
    } else {
      return false;
    }
    return true;
  };
  if (value.size() >= 4 && equals_ignore_case(std::string_view(value).substr(0, 4), "url(")) {
    std::size_t close = value.find(')');
    if (close == std::string::npos) return std::nullopt;
    auto url = parse_url(std::string_view(value).substr(0, close + 1));
    if (!url) return std::nullopt;
    paint.kind = PaintValue::Kind::Url;
    paint.url = *url;
    std::string rest = trim_text(std::string_view(value).substr(close + 1));
    if (!rest.empty()) {
      PaintValue::Kind kind{};
      if (!simple(rest, kind, paint.fallback_color)) return std::nullopt;
      paint.fallback_kind = kind;
    }
    return paint;
  }
  if (!simple(value, paint.kind, paint.color)) return std::nullopt;
  return paint;
}

// Each function needs a case-sensitive name and one of its allowed argument counts, or the whole
// list fails; empty text gives the identity. Functions compose as result · t, so the first one
// listed acts on points last: "translate(10) scale(2)" maps (1, 0) to (2, 0) and then to (12, 0).
std::optional<Transform> parse_transform(std::string_view text) {
  Transform result;
  std::size_t i = 0;
  auto skip = [&] {
    while (i < text.size() && (is_space(text[i]) || text[i] == ',')) ++i;
  };
  skip();
  while (i < text.size()) {
    std::size_t start = i;
    while (i < text.size() && std::isalpha(static_cast<unsigned char>(text[i]))) ++i;
    std::string_view name = text.substr(start, i - start);
    while (i < text.size() && is_space(text[i])) ++i;
    if (i >= text.size() || text[i] != '(') return std::nullopt;
    std::size_t close = text.find(')', i);
    if (close == std::string_view::npos) return std::nullopt;
    auto args = number_list(text.substr(i + 1, close - i - 1));
    i = close + 1;
    if (!args) return std::nullopt;
    const std::vector<float>& a = *args;
    Transform t;
    if (name == "matrix" && a.size() == 6) {
      t = {a[0], a[1], a[2], a[3], a[4], a[5]};
    } else if (name == "translate" && (a.size() == 1 || a.size() == 2)) {
      // A single translate argument leaves y at 0, and a single scale argument scales both axes.
      t = Transform::translate(a[0], a.size() == 2 ? a[1] : 0);
    } else if (name == "scale" && (a.size() == 1 || a.size() == 2)) {
      t = Transform::scale(a[0], a.size() == 2 ? a[1] : a[0]);
    } else if (name == "rotate" && (a.size() == 1 || a.size() == 3)) {
      float c = std::cos(a[0] * kDegrees);
      float s = std::sin(a[0] * kDegrees);
      // With ky = sin and kx = −sin, this gives x' = c·x − s·y and y' = s·x + c·y.
      t = {c, s, -s, c, 0, 0};
      if (a.size() == 3) {
        // Rotating about (cx, cy) is translate(cx, cy) · rotate · translate(−cx, −cy), which keeps
        // that point fixed.
        t = Transform::translate(a[1], a[2]).pre_concat(t).pre_concat(Transform::translate(-a[1], -a[2]));
      }
    } else if (name == "skewX" && a.size() == 1) {
      // kx = tan(angle), so x' = x + tan(angle)·y; skewY puts the tangent in ky instead.
      t = {1, 0, std::tan(a[0] * kDegrees), 1, 0, 0};
    } else if (name == "skewY" && a.size() == 1) {
      t = {1, std::tan(a[0] * kDegrees), 0, 1, 0, 0};
    } else {
      return std::nullopt;
    }
    result = result.pre_concat(t);
    skip();
  }
  return result;
}

// Exactly four numbers are required, and the !(… > 0) tests reject zero and negative sizes.
std::optional<ViewBox> parse_view_box(std::string_view text) {
  auto numbers = number_list(text);
  if (!numbers || numbers->size() != 4) return std::nullopt;
  ViewBox box{(*numbers)[0], (*numbers)[1], (*numbers)[2], (*numbers)[3]};
  if (!(box.width > 0) || !(box.height > 0)) return std::nullopt;
  return box;
}

// An optional leading "defer" is dropped. The alignment is "none" or an eight-character value such
// as "xMidYMax" whose Min, Mid or Max parts are case-sensitive; any other alignment returns a
// default-constructed AspectRatio. Only a following word exactly equal to "slice" sets slice, so
// "meet", nothing or anything else leaves it clear.
AspectRatio parse_aspect_ratio(std::string_view text) {
  AspectRatio ratio;
  std::string value = trim_text(text);
  std::string_view v = value;
  if (v.substr(0, 5) == "defer") v = std::string_view(value).substr(std::min<std::size_t>(5, value.size()));
  while (!v.empty() && is_space(v.front())) v.remove_prefix(1);
  std::size_t space = v.find_first_of(" \t\r\n");
  std::string_view align = v.substr(0, space);
  std::string_view rest = space == std::string_view::npos ? std::string_view() : v.substr(space);
  while (!rest.empty() && is_space(rest.front())) rest.remove_prefix(1);
  auto axis = [](std::string_view part) -> std::optional<AspectRatio::Align> {
    if (part == "Min") return AspectRatio::Align::Min;
    if (part == "Mid") return AspectRatio::Align::Mid;
    if (part == "Max") return AspectRatio::Align::Max;
    return std::nullopt;
  };
  if (align == "none") {
    ratio.none = true;
  } else if (align.size() == 8 && align[0] == 'x' && align[4] == 'Y') {
    auto x = axis(align.substr(1, 3));
    auto y = axis(align.substr(5, 3));
    if (!x || !y) return AspectRatio{};
    ratio.x = *x;
    ratio.y = *y;
  } else if (!align.empty()) {
    return AspectRatio{};
  }
  ratio.slice = rest == "slice";
  return ratio;
}

// Maps the viewBox onto a width × height viewport. With "none" each axis is stretched on its own.
// Otherwise one scale is used, the smaller for meet and the larger for slice, and the alignment
// places the leftover room. Box 0 0 100 50 into 200 × 200 with xMidYMid meet gives sx 2, sy 4, s
// 2, room 0 across and 100 down, so the result is {2, 0, 0, 2, 0, 50}. With slice, s is 4, the
// room across is −200 and tx is −100, centring the overflow.
Transform view_box_transform(const ViewBox& box, const AspectRatio& ratio, float width, float height) {
  float sx = width / box.width;
  float sy = height / box.height;
  if (ratio.none) return {sx, 0, 0, sy, -box.x * sx, -box.y * sy};
  float s = ratio.slice ? std::max(sx, sy) : std::min(sx, sy);
  auto offset = [](AspectRatio::Align align, float room) {
    switch (align) {
      case AspectRatio::Align::Mid:
        return room / 2;
      case AspectRatio::Align::Max:
        return room;
      default:
        return 0.0f;
    }
  };
  float tx = offset(ratio.x, width - box.width * s) - box.x * s;
  float ty = offset(ratio.y, height - box.height * s) - box.y * s;
  return {s, 0, 0, s, tx, ty};
}

// Takes a plain number or a percentage and clamps it to [0, 1]: "50%" gives 0.5 and "2" gives 1,
// while any other unit, as in "0.5px", fails.
std::optional<float> parse_opacity(std::string_view text) {
  auto length = parse_length(text);
  if (!length) return std::nullopt;
  float v = length->number;
  if (length->unit == Unit::Percent) {
    v /= 100;
  } else if (length->unit != Unit::None) {
    return std::nullopt;
  }
  return std::clamp(v, 0.0f, 1.0f);
}

// The 2×3 matrix product a · b, so mapping a point by the result equals mapping it by b and then
// by a. b's translation passes through a's linear part before a's own translation is added.
Transform Transform::pre_concat(const Transform& b) const {
  const Transform& a = *this;
  return {a.sx * b.sx + a.kx * b.ky, a.ky * b.sx + a.sy * b.ky,        a.sx * b.kx + a.kx * b.sy,
          a.ky * b.kx + a.sy * b.sy, a.sx * b.tx + a.kx * b.ty + a.tx, a.ky * b.tx + a.sy * b.ty + a.ty};
}

}  // namespace kovix::codegen::svg
