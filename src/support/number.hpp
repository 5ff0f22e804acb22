#pragma once
// Number parsing and printing that behave like Rust's standard library, so that texts read from
// components and written into messages and generated code match what Rust itself would read and print.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kovix {

// Rust's `str::parse::<f32>()` / `<f64>()`: an optional sign, then "inf", "infinity" or "nan" in any
// case, or digits with an optional fraction ("1." and ".5" are valid, "." is not) and an optional
// exponent that needs at least one digit. No white space. Overflow gives infinity, underflow zero.
std::optional<float> parse_f32(std::string_view text);
std::optional<double> parse_f64(std::string_view text);

// Rust's integer `parse`: an optional "+" (or "-" for signed types), then at least one ASCII digit;
// out-of-range values fail.
std::optional<std::uint32_t> parse_u32(std::string_view text);
std::optional<std::uint64_t> parse_u64(std::string_view text);
std::optional<std::int64_t> parse_i64(std::string_view text);
std::optional<std::int32_t> parse_i32(std::string_view text);

// Rust's `{}` (Display): the shortest text that reads back, never in exponent form; a whole number
// has no fraction ("1", "-0"), NaN is "NaN", infinities "inf" and "-inf".
std::string format_f32_display(float value);
std::string format_f64_display(double value);

// Rust's `{:?}` (Debug): as Display, but a whole number keeps ".0", and a non-zero value below 1e-4
// or from 1e16 in magnitude is written in exponent form ("1e16", "1.5e-7").
std::string format_f32_debug(float value);
std::string format_f64_debug(double value);

// How a JSON writer in the Rust ecosystem (serde_json, by way of ryu) prints a finite float: the
// shortest round trip, ".0" on whole numbers, exponent form ("1e21", "1.5e-7") outside a middle range.
std::string format_f32_json(float value);
std::string format_f64_json(double value);
// The float's shortest digits laid out as format_f64_json lays out a double: what the double
// nearest to format_f32_json's text prints as (the two have the same shortest digits).
std::string format_f32_json_as_f64(float value);

}  // namespace kovix
