#include "platform/text/number.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace korvo::text {
namespace {

TEST(NumberShortestDecimal, DoubleRoundTripsInItsShortestForm) {
  struct Case {
    double value;
    const char* text;
  } const cases[] = {
      {120, "120"},
      {0.5, "0.5"},
      {-12, "-12"},
      {0.1, "0.1"},
      {0.1 + 0.2, "0.30000000000000004"},
      {-0.0, "0"},
      {1234567.25, "1234567.25"},
      {1e-5, "0.00001"},
      {1e20, "1e+20"},
      {1.5e-300, "1.5e-300"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ShortestDecimal(c.value), c.text) << c.text;
    EXPECT_EQ(*ParseDouble(ShortestDecimal(c.value)), c.value) << c.text;
  }
}

TEST(NumberShortestDecimal, FloatUsesTheFloatForm) {
  EXPECT_EQ(ShortestDecimal(0.1f), "0.1");
  EXPECT_EQ(ShortestDecimal(1.2f), "1.2");
  EXPECT_EQ(ShortestDecimal(static_cast<double>(0.1f)), "0.10000000149011612");
  EXPECT_EQ(ShortestDecimal(-3.75f), "-3.75");
  EXPECT_EQ(ShortestDecimal(16777216.0f), "16777216");
}

TEST(NumberFixedDecimals, RoundsHalfAwayFromZeroOnTheDecimalValue) {
  struct Case {
    double value;
    int decimals;
    const char* text;
  } const cases[] = {
      {90, 2, "90.00"},
      {0.125, 2, "0.13"},
      {-0.125, 2, "-0.13"},
      {-0.5, 2, "-0.50"},
      {359.95, 1, "360.0"},
      {359.94, 1, "359.9"},
      {0.5, 0, "1"},
      {1.5, 0, "2"},
      {2.5, 0, "3"},
      {-2.5, 0, "-3"},
      {0.004, 2, "0.00"},
      {-0.004, 2, "0.00"},
      {0.005, 2, "0.01"},
      {0.0005, 2, "0.00"},
      {0.05, 1, "0.1"},
      {9.999, 2, "10.00"},
      {0, 3, "0.000"},
      {123456789.125, 2, "123456789.13"},
      {1e20, 1, "100000000000000000000.0"},
      {12.3456, 4, "12.3456"},
      {7, 0, "7"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FixedDecimals(c.value, c.decimals), c.text) << c.value << " with " << c.decimals;
  }
}

TEST(NumberParseDouble, AcceptsTheInvariantSyntaxOnly) {
  struct Good {
    const char* text;
    double value;
  } const good[] = {
      {"12", 12}, {"-12.5", -12.5}, {"+3", 3},         {"  4.25\t", 4.25}, {".5", 0.5},
      {"5.", 5},  {"1e3", 1000},    {"1.5E-2", 0.015}, {"-0", 0},          {"007", 7},
  };
  for (const auto& c : good) {
    const auto parsed = ParseDouble(c.text);
    ASSERT_TRUE(parsed.has_value()) << c.text;
    EXPECT_EQ(*parsed, c.value) << c.text;
  }
  for (const char* bad : {"abc", "", "   ", "1.2.3", "1,5", "1 000", ".", "-", "1e", "1e+", "0x10",
                          "inf", "nan", "12abc", "--1", "1e400"}) {
    EXPECT_FALSE(ParseDouble(bad).has_value()) << '"' << bad << '"';
  }
}

TEST(NumberParseRoundedInteger, RoundsHalvesToEvenWithinBounds) {
  struct Case {
    const char* text;
    std::int64_t lo, hi;
    std::optional<std::int64_t> expected;
  } const cases[] = {
      {"2.5", 0, 10, 2},
      {"3.5", 0, 10, 4},
      {"-2.5", -10, 10, -2},
      {"2.51", 0, 10, 3},
      {"10.4", 0, 10, 10},
      {"10.5", 0, 10, 10},
      {"10.6", 0, 10, std::nullopt},
      {"-0.6", 0, 10, std::nullopt},
      {"-0.5", 0, 10, 0},
      {"x", 0, 10, std::nullopt},
      {"1e30", std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max(),
       std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseRoundedInteger(c.text, c.lo, c.hi), c.expected) << c.text;
  }
}

TEST(NumberParseBool, TrueAndFalseInAnyCase) {
  EXPECT_EQ(ParseBool("True"), true);
  EXPECT_EQ(ParseBool("FALSE"), false);
  EXPECT_EQ(ParseBool("tRuE"), true);
  EXPECT_EQ(ParseBool("yes"), std::nullopt);
  EXPECT_EQ(ParseBool("1"), std::nullopt);
  EXPECT_EQ(ParseBool(""), std::nullopt);
}

TEST(TextHelpers, TrimBlanksAndLowerCase) {
  EXPECT_EQ(TrimBlanks(" \t a b \t"), "a b");
  EXPECT_EQ(TrimBlanks("\t\t"), "");
  EXPECT_EQ(TrimBlanks("\nx\n"), "\nx\n");  // only spaces and tabs are blanks
  EXPECT_EQ(ToLowerAscii("M31 Andromeda \xC3\x89"), "m31 andromeda \xC3\x89");
}

TEST(Text, ToLower1252FoldsTheLettersWindows1252Holds) {
  const std::pair<const char*, const char*> cases[] = {
      {"H-ALPHA", "h-alpha"},
      {"\xC3\x89toile \xC3\x80 \xC3\x9E", "\xC3\xA9toile \xC3\xA0 \xC3\xBE"},  // É À Þ
      {"\xC3\x97 \xC3\x9F", "\xC3\x97 \xC3\x9F"},  // × and ß have no other case here
      {"\xC5\xA0 \xC5\x92 \xC5\xBD \xC5\xB8", "\xC5\xA1 \xC5\x93 \xC5\xBE \xC3\xBF"},  // Š Œ Ž Ÿ
      {"\xCE\x91 \xE2\x80\x93", "\xCE\x91 \xE2\x80\x93"},  // Greek Alpha, en dash: outside
      {"\xC3 \xC3", "\xC3 \xC3"},                          // not UTF-8: kept
      {"O\xC3", "o\xC3"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(ToLower1252(in), want) << in;
}

}  // namespace
}  // namespace korvo::text
