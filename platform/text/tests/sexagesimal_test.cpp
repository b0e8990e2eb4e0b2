#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>

#include "platform/automation/automation_error.h"
#include "platform/text/sexagesimal.h"

namespace korvo::text {
namespace {

TEST(ParseSexagesimal, AcceptedFormsAndTheirValues) {
  const struct {
    const char* text;
    double value;
  } rows[] = {
      {"12 30 36", 12.51},
      {"12:30:36", 12.51},
      {"12 : 30 : 36", 12.51},
      {"12h30m36s", 12.51},
      {"12h 30m 36s", 12.51},
      {"12H30M36S", 12.51},
      {"12.51", 12.51},
      {"12.51h", 12.51},
      {"  12d 30' 36\"  ", 12.51},
      {"12\xC2\xB0 30' 36\"", 12.51},                       // degree sign
      {"12\xC2\xB0 30\xE2\x80\xB2 36\xE2\x80\xB3", 12.51},  // primes
      {"12\xC2\xB0 30' 36''", 12.51},                       // two apostrophes for seconds
      {"22 00' 52.2\"", 22.0 + 52.2 / 3600},                // the plan file's Dec
      {"05:34:31.94", 5.0 + 34.0 / 60 + 31.94 / 3600},      // the plan file's RA
      {"22h 37m 04.1s", 22.0 + 37.0 / 60 + 4.1 / 3600},
      {"+31 43 59.9", 31.0 + 43.0 / 60 + 59.9 / 3600},
      {"-05 30", -5.5},
      {"-05:30", -5.5},
      {"- 10 30", -10.5},
      {"\xE2\x88\x92"
       "05 23 28",
       -(5.0 + 23.0 / 60 + 28.0 / 3600)},  // U+2212
      {"+5", 5.0},
      {"+31 43.5", 31.725},  // decimal minutes
      {"-0.5", -0.5},
      {"12.", 12.0},
      {".5", 0.5},
      {"0", 0.0},
      {"0 0 0", 0.0},
      {"359 59 59.99", 359.0 + 59.0 / 60 + 59.99 / 3600},  // no bound on the units
  };
  for (const auto& row : rows)
    EXPECT_NEAR(row.value, ParseSexagesimal(row.text), 1e-12) << row.text;
}

TEST(ParseSexagesimal, RefusedFormsNameTheText) {
  for (const char* text : {
           "+31 43 99.x",     // seconds of 99, a letter after them
           "+31 43 99",       // seconds of 60 or more
           "+31 43 60",       //
           "20:61:24",        // minutes of 60 or more
           "+31 99 00",       //
           "3l 43 00",        // a letter l for a one
           "12 30 36 north",  // a word after the numbers
           "12 30 36 5",      // a fourth number
           "1 2 3 4 5",       //
           "5-30",            // a minus sign that is not in front
           "12:30:",          // a colon with nothing after it
           "12::30",          //
           "12.5 30",         // a fraction before the last number
           "12 30.5 10",      //
           "12x",             // a letter that is no mark
           "12s",             // the seconds mark on the units
           "12h 30h",         // the units mark on the minutes
           "+-5",             // two signs
           "--5",             //
           "12 30 36\"\"",    // two marks
           "1e3",             // an exponent
       }) {
    try {
      ParseSexagesimal(text);
      ADD_FAILURE() << "no error for \"" << text << "\"";
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string::npos, std::string(e.what()).find(std::string("\"") + text))
          << e.what();
    }
  }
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
