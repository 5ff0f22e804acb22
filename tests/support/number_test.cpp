/*
 * Checks the number helpers against tables of inputs. The parsers must accept exactly the listed
 * signed decimal, exponent, infinity and NaN forms, and return nullopt for anything else:
 * surrounding spaces, hex, underscores, doubled signs and dangling exponents. The formatters are
 * checked in three renderings for each width (display, debug and JSON), which differ in keeping a
 * trailing ".0" and in where exponent notation begins.
 */
#include "support/number.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kovix {
namespace {

TEST(ParseF32, FollowsRustGrammar) {
  struct Case {
    const char* text;
    std::optional<float> want;
  };
  const float inf = std::numeric_limits<float>::infinity();
  // Out-of-range values are not errors: 1e39 exceeds float's range and must become infinity, while
  // 1e-50 must underflow to zero.
  const Case cases[] = {
      {"1", 1.0f},
      {"+1", 1.0f},
      {"-2.5", -2.5f},
      {"1.", 1.0f},
      {".5", 0.5f},
      {"1e3", 1000.0f},
      {"1E+3", 1000.0f},
      {"2e-1", 0.2f},
      {"0.1", 0.1f},
      {"inf", inf},
      {"-Infinity", -inf},
      {"INF", inf},
      {"1e39", inf},
      {"-1e39", -inf},
      {"1e-50", 0.0f},
      {"", std::nullopt},
      {".", std::nullopt},
      {"+", std::nullopt},
      {"e5", std::nullopt},
      {"1e", std::nullopt},
      {"1e+", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"nan(1)", std::nullopt},
      {"0x10", std::nullopt},
      {"1_000", std::nullopt},
      {"--1", std::nullopt},
      {"infin", std::nullopt},
      {"1.2.3", std::nullopt},
  };
  for (const auto& c : cases) {
    // Streaming the text names the failing row, and comparing optionals also catches a value where
    // nullopt was wanted.
    EXPECT_EQ(parse_f32(c.text), c.want) << c.text;
  }
  // NaN never compares equal to itself, so it is checked with isnan outside the table.
  auto nan = parse_f32("NaN");
  ASSERT_TRUE(nan.has_value());
  EXPECT_TRUE(std::isnan(*nan));
  // -0 compares equal to 0, so only signbit shows that the sign was kept.
  EXPECT_TRUE(std::signbit(*parse_f32("-0")));
}

TEST(ParseF32, RoundsDirectlyToSinglePrecision) {
  // Rounding through double first would give a different f32 for this input.
  EXPECT_EQ(parse_f32("1.00000005960464477539062500001"), 1.0000001f);
  // The double parser must give exactly the value of the literal 0.1.
  EXPECT_EQ(parse_f64("0.1"), 0.1);
}

TEST(ParseInteger, FollowsRustGrammar) {
  // 4294967295 is the largest u32, so one more must fail rather than wrap.
  EXPECT_EQ(parse_u32("4294967295"), 4294967295u);
  EXPECT_EQ(parse_u32("4294967296"), std::nullopt);
  EXPECT_EQ(parse_u32("+7"), 7u);
  // Unsigned parsing takes a leading plus but rejects any minus, even on zero.
  EXPECT_EQ(parse_u32("-0"), std::nullopt);
  EXPECT_EQ(parse_u32(""), std::nullopt);
  EXPECT_EQ(parse_u32("+"), std::nullopt);
  EXPECT_EQ(parse_u32("1 "), std::nullopt);
  // The i64 minimum must parse, although its magnitude 9223372036854775808 is one past the largest
  // positive i64.
  EXPECT_EQ(parse_i64("-9223372036854775808"), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(parse_i64("+-1"), std::nullopt);
  EXPECT_EQ(parse_i64("-"), std::nullopt);
  EXPECT_EQ(parse_i32("-12"), -12);
}

TEST(FormatFloat, DisplayDebugAndJsonForms) {
  struct Case {
    double value;
    bool single;
    const char* display;
    const char* debug;
    const char* json;
  };
  // Display drops a zero fraction (1.0 gives "1") and uses no exponent in any row. Debug keeps
  // ".0" and switches to exponent form from 1e16 up and below 1e-4. JSON matches debug except that
  // 0.00001 stays positional and the float 1e13 becomes "1e13".
  const Case cases[] = {
      {1.0, true, "1", "1.0", "1.0"},
      {0.1, true, "0.1", "0.1", "0.1"},
      {0.1, false, "0.1", "0.1", "0.1"},
      {-2.5, true, "-2.5", "-2.5", "-2.5"},
      {0.0, true, "0", "0.0", "0.0"},
      {-0.0, false, "-0", "-0.0", "-0.0"},
      {1e16, false, "10000000000000000", "1e16", "1e16"},
      {1e15, false, "1000000000000000", "1000000000000000.0", "1000000000000000.0"},
      {1e21, false, "1000000000000000000000", "1e21", "1e21"},
      {1.5e-7, false, "0.00000015", "1.5e-7", "1.5e-7"},
      {0.0001, false, "0.0001", "0.0001", "0.0001"},
      {0.00001, false, "0.00001", "1e-5", "0.00001"},
      {0.000001, false, "0.000001", "1e-6", "1e-6"},
      {0.00001, true, "0.00001", "1e-5", "0.00001"},
      {1e13, true, "10000000000000", "10000000000000.0", "1e13"},
      {123456.0, true, "123456", "123456.0", "123456.0"},
  };
  for (const auto& c : cases) {
    if (c.single) {
      // Single rows are narrowed to float first, so 0.1 is tested as the float nearest 0.1, whose
      // shortest form is still "0.1".
      const auto f = static_cast<float>(c.value);
      EXPECT_EQ(format_f32_display(f), c.display) << c.value;
      EXPECT_EQ(format_f32_debug(f), c.debug) << c.value;
      EXPECT_EQ(format_f32_json(f), c.json) << c.value;
    } else {
      EXPECT_EQ(format_f64_display(c.value), c.display) << c.value;
      EXPECT_EQ(format_f64_debug(c.value), c.debug) << c.value;
      EXPECT_EQ(format_f64_json(c.value), c.json) << c.value;
    }
  }
  // Non-finite values fall outside the table: infinity prints as inf with its sign, and NaN prints
  // as NaN.
  EXPECT_EQ(format_f32_display(std::numeric_limits<float>::infinity()), "inf");
  EXPECT_EQ(format_f64_debug(-std::numeric_limits<double>::infinity()), "-inf");
  EXPECT_EQ(format_f32_debug(std::numeric_limits<float>::quiet_NaN()), "NaN");
}

}  // namespace
}  // namespace kovix
