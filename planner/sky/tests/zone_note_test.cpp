// The time-zone note: a night across the end and the start of daylight time in the Mountain zone
// (MDT UTC-6 until 2026-11-01 08:00 UTC, MST UTC-7 until 2027-03-14 09:00 UTC), with the
// planner's snapshot taken on the evening's offset.

#include "planner/sky/zone_note.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "planner/sky/tests/sky_fixture.h"
#include "planner/time/testing/fixed_clock.h"
#include "planner/time/win32time.h"

namespace korvo::sky {
namespace {

using testing::Jd;

/// The Mountain zone's offset at an instant, as the operating system would give it.
double Mountain(double jdUtc) {
  const bool daylight = jdUtc >= Jd(2026, 3, 8, 9) && jdUtc < Jd(2026, 11, 1, 8);
  const bool daylight2027 = jdUtc >= Jd(2027, 3, 14, 9);
  return daylight || daylight2027 ? -6 : -7;
}

struct Zone {
  explicit Zone(double snapshotHours, bool obsLocal = false)
      : zone(static_cast<long>(std::lround(snapshotHours * 3600))) {
    settings.UseObsLocalTime = obsLocal;
    settings.ObsTimeFromUTC = -7;
    time.RefreshTimeZone();
  }
  core::LocalTimeSettings settings;
  core::testing::FixedClock clock;
  core::testing::FixedTimeZone zone;
  core::Win32Time time{clock, zone, settings};
};

TEST(ZoneChangeNote, SaysWhenTheClocksChangeDuringTheNight) {
  struct Case {
    const char* what;
    double snapshotHours;
    double fromJd, toJd;
    std::optional<std::string> note;
  };
  const Case cases[] = {
      {"the night daylight time ends", -6, Jd(2026, 10, 31, 16, 0, 0, -6),
       Jd(2026, 11, 1, 8, 0, 0, -6), "Times are UTC\u22126 all night; clocks change at 02:00"},
      {"the night daylight time starts", -7, Jd(2027, 3, 13, 17, 0, 0, -7),
       Jd(2027, 3, 14, 8, 0, 0, -7), "Times are UTC\u22127 all night; clocks change at 02:00"},
      {"a night without a change", -6, Jd(2026, 10, 24, 16, 0, 0, -6),
       Jd(2026, 10, 25, 8, 0, 0, -6), std::nullopt},
      // Planned in October for December: the snapshot is a summer one.
      {"a winter night with a summer snapshot", -6, Jd(2026, 12, 5, 16, 0, 0, -7),
       Jd(2026, 12, 6, 8, 0, 0, -7), "Times are UTC\u22126 all night; clocks keep UTC\u22127"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Zone z(c.snapshotHours);
    EXPECT_EQ(ZoneChangeNote(z.time, c.fromJd, c.toJd, Mountain), c.note);
  }
  // The observatory's own offset is one number all year; without a zone rule nothing is known.
  Zone observatory(-6, true);
  EXPECT_EQ(ZoneChangeNote(observatory.time, cases[0].fromJd, cases[0].toJd, Mountain),
            std::nullopt);
  Zone noRule(-6);
  EXPECT_EQ(ZoneChangeNote(noRule.time, cases[0].fromJd, cases[0].toJd, {}), std::nullopt);
}

TEST(UtcOffsetText, WholeAndPartHours) {
  EXPECT_EQ(UtcOffsetText(0), "UTC");
  EXPECT_EQ(UtcOffsetText(-6), "UTC\u22126");
  EXPECT_EQ(UtcOffsetText(5.5), "UTC+5:30");
  EXPECT_EQ(UtcOffsetText(14), "UTC+14");
  EXPECT_EQ(UtcOffsetText(-3.5), "UTC\u22123:30");
}

}  // namespace
}  // namespace korvo::sky
