// The numeric field checks and their messages.

#include "planner/profile/field_checks.h"

#include <gtest/gtest.h>

namespace korvo::profile {
namespace {

TEST(CheckEmptyField, OnlyTheEmptyTextIsEmpty) {
  EXPECT_EQ(CheckEmptyField("", "Obs Name"), "The Obs Name field is empty.");
  EXPECT_EQ(CheckEmptyField(" ", "Obs Name"), std::nullopt) << "blanks count as text";
}

TEST(CheckDecimalField, MessagesAndLimits) {
  struct Case {
    const char* text;
    double minimum, maximum;
    std::optional<double> value;
    const char* message;
  };
  const Case cases[] = {
      {"1", 1, 180, 1, ""},
      {"180", 1, 180, 180, ""},
      {" 12.5 ", 1, 180, 12.5, ""},
      {"0.1", 0.1, 120, 0.1, ""},
      {"-12", -12, 12, -12, ""},
      {"", 1, 180, std::nullopt, "The Slew rate field is empty."},
      {"0", 1, 180, std::nullopt,
       "The value of the Slew rate field (0) is less than its legal minimum value of 1."},
      {"0.09", 0.1, 120, std::nullopt,
       "The value of the Slew rate field (0.09) is less than its legal minimum value of 0.1."},
      {"12.5", -12, 12, std::nullopt,
       "The value of the Slew rate field (12.5) is greater than its legal maximum value of 12."},
      {"0.0009", 0.001, 36000, std::nullopt,
       "The value of the Slew rate field (0.0009) is less than its legal minimum value of 0.001."},
      // A decimal comma is told to be a point.
      {"3,5", 0.1, 120, std::nullopt,
       "The value of the Slew rate field (3,5) contains non-numeric characters. It must contain a "
       "decimal number. Use a point as the decimal mark (2.5, not 2,5)."},
      {" ", 0.1, 120, std::nullopt,
       "The value of the Slew rate field ( ) contains non-numeric characters. It must contain a "
       "decimal number."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    FieldVerdict<double> v = CheckDecimalField(c.text, c.minimum, c.maximum, "Slew rate");
    EXPECT_EQ(v.value, c.value);
    EXPECT_EQ(v.message, c.message);
  }
}

TEST(CheckOptionalDecimalField, EmptyMeansNotSet) {
  struct Case {
    const char* text;
    bool passed;
    std::optional<double> value;
    const char* message;
  };
  const Case cases[] = {
      {"", true, std::nullopt, ""},
      {"  ", true, std::nullopt, ""},
      {"-90", true, -90, ""},
      {" 47.25 ", true, 47.25, ""},
      {"90.01", false, std::nullopt,
       "The value of the Latitude field (90.01) is greater than its legal maximum value of 90."},
      {"N47", false, std::nullopt,
       "The value of the Latitude field (N47) contains non-numeric characters. It must contain a "
       "decimal number."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    FieldVerdict<std::optional<double>> v = CheckOptionalDecimalField(c.text, -90, 90, "Latitude");
    EXPECT_EQ(static_cast<bool>(v), c.passed);
    if (v) {
      EXPECT_EQ(*v.value, c.value);
    }
    EXPECT_EQ(v.message, c.message);
  }
}

TEST(CheckIntegerField, MessagesAndLimits) {
  struct Case {
    const char* text;
    std::int16_t minimum, maximum;
    std::optional<std::int16_t> value;
    const char* message;
  };
  const Case cases[] = {
      {"10", 1, 10, 10, ""},
      {"0", 0, 1000, 0, ""},
      {"2.5", 1, 10, 2, ""},  // halves to even
      {"3.5", 1, 10, 4, ""},
      {"11", 1, 10, std::nullopt,
       "The value of the Default Binning field (11) is greater than its legal maximum value of "
       "10."},
      {"0", 1, 10, std::nullopt,
       "The value of the Default Binning field (0) is less than its legal minimum value of 1."},
      {"", 1, 10, std::nullopt, "The Default Binning field is empty."},
      {"two", 1, 10, std::nullopt,
       "The value of the Default Binning field (two) contains non-numeric characters. It must "
       "contain an integer."},
      {"32768", 1, 10, std::nullopt,
       "The value of the Default Binning field (32768) contains non-numeric characters. It must "
       "contain an integer."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    FieldVerdict<std::int16_t> v =
        CheckIntegerField(c.text, c.minimum, c.maximum, "Default Binning");
    EXPECT_EQ(v.value, c.value);
    EXPECT_EQ(v.message, c.message);
    EXPECT_EQ(static_cast<bool>(v), c.value.has_value());
  }
}

}  // namespace
}  // namespace korvo::profile
