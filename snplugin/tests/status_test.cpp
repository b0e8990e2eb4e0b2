// The status line over a copy of the plan, and the minutes it shows.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "snplugin/status.h"

namespace korvo::lumisk {
namespace {

// One minute as a fraction of a day, since sky times here are Julian dates counted in days.
constexpr double kMinute = 1.0 / 1440;
// 2026-01-01 04:00 UTC and 05:00 UTC.
constexpr double kFour = 2461041.5 + 4.0 / 24;
constexpr double kFive = 2461041.5 + 5.0 / 24;

// The cases show that a target's start is inclusive and its end exclusive: at kFour the first
// target is imaging, but at kFive plus 60 minutes the plan is over. Time left under a whole minute
// shows as 0.
TEST(StatusLine, TextsBeforeInsideAndAfterTargets) {
  const std::vector<Target> plan = {{kFour, 30 * kMinute, "M 31"}, {kFive, 60 * kMinute, "M 33"}};
  struct Case {
    const char* what;
    std::vector<Target> targets;
    double sky;
    const char* text;
    bool imaging;
  };
  const Case cases[] = {
      {"no targets", {}, kFour, "", false},
      {"an hour before the first", plan, kFour - 60 * kMinute,
       "60 minutes until start imaging M 31", false},
      {"at the first's start", plan, kFour, "Imaging M 31 for 30 more minutes", true},
      {"ten minutes into it", plan, kFour + 10 * kMinute, "Imaging M 31 for 20 more minutes", true},
      {"between the two", plan, kFour + 45 * kMinute, "15 minutes until start imaging M 33", false},
      {"a second before the second", plan, kFive - kMinute / 60,
       "0 minutes until start imaging M 33", false},
      {"after the last", plan, kFive + 61 * kMinute, "Remainder of night is available", false},
      {"at the last's end", plan, kFive + 60 * kMinute, "Remainder of night is available", false},
  };
  for (const Case& c : cases) {
    const Status s = StatusLine(c.targets, c.sky);
    EXPECT_EQ(s.Text, c.text) << c.what;
    EXPECT_EQ(s.Imaging, c.imaging) << c.what;
  }
}

// At 04:10, "short" has 10 minutes left and "long" has 35, so the line names "long".
TEST(StatusLine, OverlappingTargetsShowTheLongestRemainder) {
  const std::vector<Target> plan = {{kFour, 20 * kMinute, "short"},
                                    {kFour + 5 * kMinute, 40 * kMinute, "long"}};
  EXPECT_EQ(StatusLine(plan, kFour + 10 * kMinute).Text, "Imaging long for 35 more minutes");
}

TEST(StatusLine, WholeMinutesAbsorbJulianDateRounding) {
  // A start an hour after the sky time, both as Julian dates: their difference is a hair under
  // 1/24 day, and a bare truncation of its minutes gives 59.
  const double sky = kFour - 1.0 / 24;
  // This pins the premise, so the next check cannot pass without the rounding problem actually
  // being present.
  ASSERT_EQ(static_cast<int>((kFour - sky) * 1440), 59);
  EXPECT_EQ(WholeMinutes(kFour - sky), 60);
  // A true 59.99 minutes still gives 59, so the tolerance absorbs only tiny Julian-date error.
  EXPECT_EQ(WholeMinutes(59.99 * kMinute), 59);
  EXPECT_EQ(WholeMinutes(0), 0);
}

// A delta of 120 counts as one notch. With keys 4, a delta of -359 is two whole notches at 5
// minutes each, giving -10, and a delta of 119 gives 0. Key values 0, 1 and 28 give no step at
// all.
TEST(WheelStep, KeyStatesAndNotches) {
  struct Case {
    int keys, delta;
    std::optional<double> minutes;
  };
  const Case cases[] = {
      {4, 120, 5}, {16, 120, 5},   {8, 240, 60}, {8, -240, -60}, {12, 120, 60}, {24, -120, -60},
      {4, 119, 0}, {4, -359, -10}, {0, 120, {}}, {1, 120, {}},   {28, 120, {}},
  };
  for (const Case& c : cases) {
    const auto step = WheelStepDays(c.keys, c.delta);
    ASSERT_EQ(step.has_value(), c.minutes.has_value()) << c.keys << " " << c.delta;
    if (step) {
      // 0.00069444444 is 1/1440, which turns the expected minutes into days.
      EXPECT_NEAR(*step, *c.minutes * 0.00069444444, 1e-12) << c.keys << " " << c.delta;
    }
  }
}

}  // namespace
}  // namespace korvo::lumisk
