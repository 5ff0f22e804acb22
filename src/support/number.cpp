#include "support/number.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>
#include <type_traits>

#include "support/unicode.hpp"

namespace kovix {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Whether the text (without its sign) follows Rust's decimal float grammar.
bool is_decimal_float(std::string_view s) {
  std::size_t i = 0;
  std::size_t int_digits = 0;
  while (i < s.size() && is_digit(s[i])) ++i, ++int_digits;
  std::size_t frac_digits = 0;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && is_digit(s[i])) ++i, ++frac_digits;
  }
  if (int_digits + frac_digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t exp_digits = 0;
    while (i < s.size() && is_digit(s[i])) ++i, ++exp_digits;
    if (exp_digits == 0) return false;
  }
  return i == s.size();
}

template <typename F>
std::optional<F> parse_float(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  F value;
  if (equals_ignore_ascii_case(text, "inf") || equals_ignore_ascii_case(text, "infinity")) {
    value = std::numeric_limits<F>::infinity();
  } else if (equals_ignore_ascii_case(text, "nan")) {
    value = std::numeric_limits<F>::quiet_NaN();
  } else {
    if (!is_decimal_float(text)) return std::nullopt;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec == std::errc::result_out_of_range) {
      // from_chars reports both overflow and underflow this way; tell them apart by the magnitude
      // the text spells, which strtod-style parsing into long double gets right for these cases.
      std::string copy(text);
      long double wide = std::strtold(copy.c_str(), nullptr);
      value = wide > 1 ? std::numeric_limits<F>::infinity() : F(0);
    } else if (ec != std::errc() || ptr != text.data() + text.size()) {
      return std::nullopt;
    }
  }
  return negative ? -value : value;
}

template <typename I>
std::optional<I> parse_integer(std::string_view text) {
  if (!text.empty() && text[0] == '+') {
    text.remove_prefix(1);
    if (!text.empty() && text[0] == '-') return std::nullopt;
  } else if (!text.empty() && text[0] == '-' && !std::is_signed_v<I>) {
    return std::nullopt;
  }
  if (text.empty() || (text.size() == 1 && text[0] == '-')) return std::nullopt;
  for (std::size_t i = text[0] == '-' ? 1 : 0; i < text.size(); ++i) {
    if (!is_digit(text[i])) return std::nullopt;
  }
  I value{};
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

// The shortest decimal digits of a finite, non-zero value and its exponent, so that
// value = 0.d1d2d3... * 10^point (point is where the decimal point falls in the digit string).
struct Shortest {
  std::string digits;
  int point;
};

template <typename F>
Shortest shortest_digits(F value) {
  std::array<char, 64> buf{};
  auto [end, ec] =
      std::to_chars(buf.data(), buf.data() + buf.size(), std::fabs(value), std::chars_format::scientific);
  std::string_view s(buf.data(), static_cast<std::size_t>(end - buf.data()));
  // d[.ddd]e[+-]XX
  std::size_t e = s.find('e');
  std::string digits;
  for (char c : s.substr(0, e)) {
    if (c != '.') digits.push_back(c);
  }
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  int exponent = 0;
  std::string_view exp_text = s.substr(e + 1);
  if (!exp_text.empty() && exp_text[0] == '+') exp_text.remove_prefix(1);
  std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent);
  return {digits, exponent + 1};
}

// Digits laid out without an exponent; `min_fraction` is 0 for Display and 1 for Debug.
std::string fixed_layout(const Shortest& s, int min_fraction) {
  std::string out;
  const int n = static_cast<int>(s.digits.size());
  if (s.point <= 0) {
    out = "0.";
    out.append(static_cast<std::size_t>(-s.point), '0');
    out += s.digits;
  } else if (s.point >= n) {
    out = s.digits;
    out.append(static_cast<std::size_t>(s.point - n), '0');
    if (min_fraction > 0) out += ".0";
  } else {
    out = s.digits.substr(0, static_cast<std::size_t>(s.point));
    out += '.';
    out += s.digits.substr(static_cast<std::size_t>(s.point));
  }
  return out;
}

std::string exponent_layout(const Shortest& s) {
  std::string out(1, s.digits[0]);
  if (s.digits.size() > 1) {
    out += '.';
    out += s.digits.substr(1);
  }
  out += 'e';
  out += std::to_string(s.point - 1);
  return out;
}

template <typename F>
std::string format_special(F value, bool debug) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  // zero
  std::string out = std::signbit(value) ? "-0" : "0";
  if (debug) out += ".0";
  return out;
}

template <typename F>
std::string format_display(F value) {
  if (!std::isfinite(value) || value == 0) return format_special(value, false);
  std::string sign = value < 0 ? "-" : "";
  return sign + fixed_layout(shortest_digits(value), 0);
}

template <typename F>
std::string format_debug(F value) {
  if (!std::isfinite(value) || value == 0) return format_special(value, true);
  std::string sign = value < 0 ? "-" : "";
  const F magnitude = std::fabs(value);
  Shortest s = shortest_digits(value);
  if (magnitude < F(1e-4) || magnitude >= F(1e16)) return sign + exponent_layout(s);
  return sign + fixed_layout(s, 1);
}

// ryu's "pretty" layout: plain digits while the decimal point stays within `max_point` places of
// the first digit, leading zeros down to `min_point`, exponent form beyond.
template <typename F>
std::string format_json(F value, int max_point, int min_point) {
  if (!std::isfinite(value)) return format_special(value, true);
  if (value == 0) return std::signbit(value) ? "-0.0" : "0.0";
  std::string sign = value < 0 ? "-" : "";
  Shortest s = shortest_digits(value);
  const int n = static_cast<int>(s.digits.size());
  const int k = s.point - n;  // value = digits * 10^k
  if ((k >= 0 && s.point <= max_point) || (s.point > 0 && s.point <= max_point) ||
      (s.point > min_point && s.point <= 0)) {
    return sign + fixed_layout(s, 1);
  }
  return sign + exponent_layout(s);
}

}  // namespace

std::optional<float> parse_f32(std::string_view text) { return parse_float<float>(text); }
std::optional<double> parse_f64(std::string_view text) { return parse_float<double>(text); }

std::optional<std::uint32_t> parse_u32(std::string_view text) { return parse_integer<std::uint32_t>(text); }
std::optional<std::uint64_t> parse_u64(std::string_view text) { return parse_integer<std::uint64_t>(text); }
std::optional<std::int64_t> parse_i64(std::string_view text) { return parse_integer<std::int64_t>(text); }
std::optional<std::int32_t> parse_i32(std::string_view text) { return parse_integer<std::int32_t>(text); }

std::string format_f32_display(float value) { return format_display(value); }
std::string format_f64_display(double value) { return format_display(value); }
std::string format_f32_debug(float value) { return format_debug(value); }
std::string format_f64_debug(double value) { return format_debug(value); }
std::string format_f32_json(float value) { return format_json(value, 13, -6); }
std::string format_f64_json(double value) { return format_json(value, 16, -5); }
std::string format_f32_json_as_f64(float value) { return format_json(value, 16, -5); }

}  // namespace kovix
