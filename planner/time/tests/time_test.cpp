#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <stdexcept>
#include <string>

#include "planner/time/datetime.h"
#include "planner/time/testing/fixed_clock.h"
#include "planner/time/win32time.h"

namespace korvo::core {
namespace {

using testing::FixedClock;
using testing::FixedTimeZone;

constexpr double kSecond = 1.0 / 86400;

// ---- Day-count date-times ----------------------------------------------------------------------

struct DateRow {
  DateParts parts;
  double date;
};

// Both sides of 1899-12-30: before it the integer part counts back and the time is added.
const DateRow kDates[] = {
    {{1899, 12, 30, 0, 0, 0}, 0.0},
    {{1899, 12, 30, 18, 0, 0}, 0.75},
    {{1899, 12, 29, 0, 0, 0}, -1.0},
    {{1899, 12, 29, 6, 0, 0}, -1.25},
    {{1800, 1, 1, 0, 0, 0}, -36522.0},
    {{1600, 2, 29, 12, 0, 0}, -109512.5},
    {{100, 1, 1, 0, 0, 0}, -657434.0},
    {{2000, 1, 1, 12, 0, 0}, 36526.5},
    {{2024, 2, 29, 18, 0, 0}, 45351.75},
    {{2026, 12, 6, 21, 5, 9}, 46362.878576388889},
    {{9999, 12, 31, 23, 59, 59}, 2958465.999988426},
};

void ExpectParts(const DateParts& want, const DateParts& got) {
  EXPECT_EQ(want.Year, got.Year);
  EXPECT_EQ(want.Month, got.Month);
  EXPECT_EQ(want.Day, got.Day);
  EXPECT_EQ(want.Hour, got.Hour);
  EXPECT_EQ(want.Minute, got.Minute);
  EXPECT_EQ(want.Second, got.Second);
}

TEST(DayCountDate, MakeAndSplitAgreeOnBothSidesOfZero) {
  for (const DateRow& row : kDates) {
    const DateParts& p = row.parts;
    SCOPED_TRACE(std::to_string(p.Year) + "-" + std::to_string(p.Month) + "-" +
                 std::to_string(p.Day));
    EXPECT_NEAR(row.date, MakeDate(p.Year, p.Month, p.Day, p.Hour, p.Minute, p.Second), 1e-9);
    ExpectParts(p, SplitDate(row.date));
  }
}

TEST(DayCountDate, MakeDateRollsOverMonthsDaysAndTimes) {
  EXPECT_EQ(MakeDate(2027, 1, 1), MakeDate(2026, 13, 1));
  EXPECT_EQ(MakeDate(2026, 3, 1), MakeDate(2026, 2, 29));
  EXPECT_EQ(MakeDate(2026, 12, 7, 1), MakeDate(2026, 12, 6, 25));
  EXPECT_EQ(MakeDate(1899, 12, 28, 18), MakeDate(1899, 12, 29, -6));  // -2.75
  EXPECT_THROW(MakeDate(2026, 1, 1, 0, 0, NAN), std::out_of_range);
}

TEST(DayCountDate, SplitRoundsToTheNearestWholeSecond) {
  const double base = MakeDate(2026, 12, 6, 20, 15, 10);
  ExpectParts({2026, 12, 6, 20, 15, 20}, SplitDate(base + 0.00011574));
  ExpectParts({2026, 12, 6, 20, 15, 10}, SplitDate(base + 0.4 * kSecond));
  ExpectParts({2026, 12, 6, 20, 15, 11}, SplitDate(base + 0.6 * kSecond));
  ExpectParts({2027, 1, 1, 0, 0, 0}, SplitDate(MakeDate(2026, 12, 31, 23, 59, 59.6)));
  // Day -1 at almost midnight rounds up into day 0, not back to day -2.
  ExpectParts({1899, 12, 30, 0, 0, 0}, SplitDate(-1.9999999));
  // Between -1 and 0 the date is 1899-12-30 and the fraction is its time of day.
  ExpectParts({1899, 12, 30, 12, 0, 0}, SplitDate(-0.5));
}

TEST(DayCountDate, OutsideTheCalendarIsAnErrorNotGarbage) {
  for (double d :
       {double(NAN), double(INFINITY), -double(INFINITY), 1e300, -1e300, 2958466.5, -657435.5})
    EXPECT_THROW(SplitDate(d), std::out_of_range) << d;
}

TEST(DayCountDate, JulianDateOffset) {
  ExpectParts({2000, 1, 1, 12, 0, 0}, SplitDate(Win32Time::JDToDate(2451545.0)));
  EXPECT_EQ(2415018.5, Win32Time::DateToJD(MakeDate(1899, 12, 30)));
}

// ---- Text forms
// ----------------------------------------------------------------------------------

TEST(TimeText, HmsIsTheRoundedTimeOfDayAndWrapsAfter24Hours) {
  const struct {
    double days;
    const char* text;
  } rows[] = {
      {MakeDate(2026, 12, 6, 21, 5, 9), "21:05:09"},
      {MakeDate(2026, 12, 6, 20, 15, 10) + 0.00011574, "20:15:20"},
      {MakeDate(2026, 12, 6, 23, 59, 59.5), "00:00:00"},
      {0.0, "00:00:00"},
      {1.5 / 24, "01:30:00"},   // a duration of an hour and a half
      {25.0 / 24, "01:00:00"},  // 25 hours
      {-1.25, "06:00:00"},      // before 1899-12-30 the time of day still counts forward
  };
  for (const auto& row : rows) EXPECT_EQ(row.text, FormatHms(row.days)) << row.days;
}

TEST(TimeText, PlanTimeHasEnglishMonthsOrNoDateAtAll) {
  const double d = MakeDate(2026, 12, 6, 21, 5, 9);
  EXPECT_EQ("06-Dec-2026 21:05:09", FormatPlanTime(d, false));
  EXPECT_EQ("21:05:09", FormatPlanTime(d, true));
  EXPECT_EQ("01-Jan-2027 00:00:00", FormatPlanTime(MakeDate(2026, 12, 31, 23, 59, 59.7), false));

  const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  for (int m = 1; m <= 12; ++m)
    EXPECT_EQ(std::string("15-") + months[m - 1] + "-2026 00:00:00",
              FormatPlanTime(MakeDate(2026, m, 15), false));
}

// ---- Win32Time
// -----------------------------------------------------------------------------------

struct TimeFixture : ::testing::Test {
  LocalTimeSettings settings;
  FixedClock clock{MakeDate(2026, 12, 6, 20, 0, 0)};
  FixedTimeZone zone{-7 * 3600, 0};  // MST
  Win32Time time{clock, zone, settings};
};

TEST_F(TimeFixture, ZoneOffsetAndStateComeFromTheSnapshot) {
  const struct {
    long offsetSeconds;
    int isDst;
    double hours;
    int state;
  } rows[] = {
      {-7 * 3600, 0, 7.0, 1},  // MST
      {-6 * 3600, 1, 6.0, 2},  // MDT
      {19800, 0, -5.5, 1},     // India: east of Greenwich, UTC is behind
      {0, -1, 0.0, 0},         // state unknown
  };
  for (const auto& row : rows) {
    zone.Set(row.offsetSeconds, row.isDst);
    time.RefreshTimeZone();
    EXPECT_DOUBLE_EQ(row.hours, time.PcUtcOffsetHours()) << row.offsetSeconds;
    EXPECT_EQ(row.state, time.ZoneState()) << row.offsetSeconds;
  }
}

TEST_F(TimeFixture, ZoneIsReadOnlyByRefresh) {
  time.RefreshTimeZone();
  zone.Set(-6 * 3600, 1);  // daylight time begins while the program runs
  EXPECT_DOUBLE_EQ(7.0, time.PcUtcOffsetHours());
  EXPECT_NEAR(MakeDate(2026, 12, 7, 3, 0, 0), time.NowUtc(), 1e-9);
  EXPECT_EQ(1, zone.reads);
  time.RefreshTimeZone();
  EXPECT_DOUBLE_EQ(6.0, time.PcUtcOffsetHours());
}

TEST_F(TimeFixture, NowInEveryConvention) {
  time.RefreshTimeZone();
  const double utc = MakeDate(2026, 12, 7, 3, 0, 0);
  EXPECT_NEAR(utc, time.NowUtc(), 1e-9);
  EXPECT_NEAR(utc + 2415018.5, time.NowJD(), 1e-9);
  EXPECT_EQ(clock.PcNow(), time.NowObsLocal());

  // The observatory is in UTC+2 while the PC is in MST; the setting is read through the
  // reference, so a change counts at once.
  settings.UseObsLocalTime = true;
  settings.ObsTimeFromUTC = 2;
  EXPECT_NEAR(MakeDate(2026, 12, 7, 5, 0, 0), time.NowObsLocal(), 1e-9);
  EXPECT_NEAR(utc, time.NowUtc(), 1e-9);  // UTC does not depend on the convention
}

TEST_F(TimeFixture, ObservatoryLocalTimeRoundTrips) {
  time.RefreshTimeZone();
  settings.UseObsLocalTime = true;
  settings.ObsTimeFromUTC = -7;
  const double local = MakeDate(2026, 12, 6, 20, 0, 0);
  const double jd = time.LocalToJD(local);
  EXPECT_NEAR(Win32Time::DateToJD(MakeDate(2026, 12, 7, 3, 0, 0)), jd, 1e-9);
  EXPECT_NEAR(local, time.JDToLocal(jd), 1e-9);

  settings.ObsTimeFromUTC = 5.75f;  // fractional offsets east of Greenwich
  EXPECT_NEAR(MakeDate(2026, 12, 6, 14, 15, 0), time.LocalToUtc(local), 1e-9);
  EXPECT_NEAR(local, time.UtcToLocal(time.LocalToUtc(local)), 1e-9);
}

TEST_F(TimeFixture, PcLocalTimeUsesTheZone) {
  zone.Set(-6 * 3600, 1);  // MDT
  time.RefreshTimeZone();
  settings.ObsTimeFromUTC = 3;  // ignored while UseObsLocalTime is off
  const double local = MakeDate(2026, 7, 4, 22, 30, 0);
  EXPECT_NEAR(MakeDate(2026, 7, 5, 4, 30, 0), time.LocalToUtc(local), 1e-9);
  EXPECT_NEAR(local, time.JDToLocal(time.LocalToJD(local)), 1e-9);
}

// ---- The machine's clock and zone
// ----------------------------------------------------------------

class EnvTz : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* tz = std::getenv("TZ")) saved_ = tz;
  }
  void TearDown() override {
    if (saved_)
      setenv("TZ", saved_->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  static void UseTz(const char* rule) {
    setenv("TZ", rule, 1);
    tzset();
  }

 private:
  std::optional<std::string> saved_;
};

TEST_F(EnvTz, SystemTimeZoneFollowsPosixRules) {
  // Rules that hold all year, so the result does not depend on today's date.
  const struct {
    const char* rule;
    double hours;
    int state;
  } rows[] = {
      {"MST7", 7.0, 1},
      {"UTC0", 0.0, 1},
      {"<+0530>-5:30", -5.5, 1},
      {"EST5EDT,0/0,J365/25", 4.0, 2},  // daylight time all year
  };
  FixedClock clock;
  SystemTimeZone zone;
  LocalTimeSettings settings;
  Win32Time time(clock, zone, settings);
  for (const auto& row : rows) {
    UseTz(row.rule);
    time.RefreshTimeZone();
    EXPECT_DOUBLE_EQ(row.hours, time.PcUtcOffsetHours()) << row.rule;
    EXPECT_EQ(row.state, time.ZoneState()) << row.rule;
  }

  // A rule with a summer and a winter: either state, always consistent with the offset.
  UseTz("MST7MDT,M3.2.0,M11.1.0");
  time.RefreshTimeZone();
  EXPECT_EQ(time.ZoneState() == 2 ? 6.0 : 7.0, time.PcUtcOffsetHours());
}

TEST_F(EnvTz, SystemClockShowsTheWallClock) {
  UseTz("MST7");
  const std::time_t before = std::time(nullptr);
  const double pcNow = SystemClock().PcNow();
  const std::time_t after = std::time(nullptr);
  // Unix time 0 is day 25569; MST is 7 hours behind.
  const auto asDate = [](std::time_t t) {
    return static_cast<double>(t) / 86400 + 25569 - 7.0 / 24;
  };
  EXPECT_GE(pcNow, asDate(before) - kSecond);
  EXPECT_LE(pcNow, asDate(after) + kSecond);
}

}  // namespace
}  // namespace korvo::core
