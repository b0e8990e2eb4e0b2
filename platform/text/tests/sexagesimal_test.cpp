#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>

#include "platform/automation/automation_error.h"
#include "platform/text/sexagesimal.h"

namespace korvo::text {
namespace {

TEST(ParseSexagesimal, DecimalAndSexagesimalForms) {
  const struct {
    const char* text;
    double value;
  } rows[] = {
      {"12 30 36", 12.51},
      {"12:30:36", 12.51},
      {"12h30m36s", 12.51},
      {"12.51", 12.51},
      {"  12d 30' 36\"  ", 12.51},
      {"-05 30", -5.5},
      {"- 10 30", -10.5},
      {"+5", 5.0},
      {"05:34:31.94", 5.0 + 34.0 / 60 + 31.94 / 3600},
      {"1 2 3 4 5", 1.0 + 2.0 / 60 + 3.0 / 3600},  // a fourth number is ignored
      {"12.", 12.0},
      {".5", 0.5},
      {"0", 0.0},
      {"5-30", 5.5},  // a '-' that is not in front only separates
  };
  for (const auto& row : rows)
    EXPECT_NEAR(row.value, ParseSexagesimal(row.text), 1e-12) << row.text;
}

TEST(ParseSexagesimal, NoNumberIsAnAutomationError) {
  for (const char* text : {"abc", "", "   ", "-", "h m s", "--"}) {
    try {
      ParseSexagesimal(text);
      ADD_FAILURE() << "no error for \"" << text << "\"";
    } catch (const AutomationError& e) {
      EXPECT_EQ(kObjectError, e.Code()) << text;
    }
  }
}

TEST(ParseSexagesimal, ARunThatIsNotANumberIsAConversionError) {
  for (const std::string& text : {std::string("1.2.3"), std::string("12 30.5.1"), std::string("."),
                                  std::string("12 .."), std::string(400, '9')})
    EXPECT_THROW(ParseSexagesimal(text), std::invalid_argument) << text;
}

TEST(FormatSexagesimal, TheFormsThePlannerUses) {
  const struct {
    double value;
    const char *sep1, *sep2, *sep3;
    int decimals;
    const char* text;
  } rows[] = {
      {5.0 + 34.0 / 60 + 31.94 / 3600, ":", ":", "", 2, "05:34:31.94"},     // RA in plans
      {22.0 + 52.2 / 3600, " ", "' ", "\"", 1, "22 00' 52.2\""},            // Dec in plans
      {22.0 + 52.2 / 3600, " ", " ", "", 1, "22 00 52.2"},                  // Dec in dialogs
      {40.0 + 26.0 / 60 + 46.0 / 3600, " ", "' ", "\"", 0, "40 26' 46\""},  // latitude
      {-(105.0 + 3.0 / 60 + 7.4 / 3600), " ", "' ", "\"", 0, "-105 03' 07\""},
      {0.0, ":", ":", "", 2, "00:00:00.00"},
      {-0.5, " ", "' ", "\"", 0, "-00 30' 00\""},  // the sign goes in front of the zeros
      {7.25, "h", "m", "s", 3, "07h15m00.000s"},
  };
  for (const auto& row : rows)
    EXPECT_EQ(row.text, FormatSexagesimal(row.value, row.sep1, row.sep2, row.sep3, row.decimals))
        << row.value;
}

TEST(FormatSexagesimal, SixtyCarriesUpwardWithoutWrapping) {
  const struct {
    double value;
    int decimals;
    const char* text;
  } rows[] = {
      {23.9999999, 2, "24:00:00.00"},  // no wrap at 24
      {359.99999999, 0, "360:00:00"},  // nor at 360
      {1.0 + 59.0 / 60 + 59.996 / 3600, 2, "02:00:00.00"},
      {1.0 + 59.0 / 60 + 59.994 / 3600, 2, "01:59:59.99"},
      {10.0 + 4.0 / 60 + 59.96 / 3600, 1, "10:05:00.0"},  // minutes carry, units stay
      {-(4.0 + 59.0 / 60 + 59.7 / 3600), 0, "-05:00:00"},
      {std::nextafter(1.0, 0.0), 2, "01:00:00.00"},  // minutes that round to 60 by themselves
  };
  for (const auto& row : rows)
    EXPECT_EQ(row.text, FormatSexagesimal(row.value, ":", ":", "", row.decimals)) << row.value;
}

TEST(FormatSexagesimal, ParsesBackToTheSameValue) {
  // Every value on a fine grid across the hour, both signs: the text parses back to within the
  // last shown digit, so no carry is lost or counted twice.
  for (int i = -7300; i <= 7300; ++i) {
    const double value = i * 0.00137;
    const std::string text = FormatSexagesimal(value, ":", ":", "", 2);
    EXPECT_NEAR(value, ParseSexagesimal(text), 0.0051 / 3600) << text;
  }
}

TEST(FormatSexagesimal, RefusesWhatItCannotShow) {
  EXPECT_THROW(FormatSexagesimal(NAN, ":", ":", "", 2), std::invalid_argument);
  EXPECT_THROW(FormatSexagesimal(INFINITY, ":", ":", "", 2), std::invalid_argument);
  EXPECT_THROW(FormatSexagesimal(1.0, ":", ":", "", -1), std::invalid_argument);
}

}  // namespace
}  // namespace korvo::text
