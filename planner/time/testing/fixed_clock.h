#pragma once
// Test fakes for "now" and the time zone: a pinned wall clock and a fixed zone snapshot.

#include <cmath>
#include <cstdlib>
#include <string>

#include "planner/time/win32time.h"

namespace korvo::core::testing {

/// The PC's wall clock stopped at a day-count date-time the test chooses.
class FixedClock final : public Clock {
 public:
  explicit FixedClock(double pcNow = 0) : pcNow_(pcNow) {}
  void Set(double pcNow) { pcNow_ = pcNow; }
  double PcNow() const override { return pcNow_; }

 private:
  double pcNow_;
};

/// The day-count date-time a test pins its clock at: `pcNow`, or, when the environment names
/// an hour in KORVO_TEST_HOUR (0 to 23), that hour of `pcNow`'s day. Tests whose times are
/// relative to "now" read their clock through this, so that they can be run at any hour of the
/// day and night to show that nothing they check depends on when they run.
inline double PinnedNow(double pcNow) {
  const char* hour = std::getenv("KORVO_TEST_HOUR");
  if (hour == nullptr || *hour == '\0') return pcNow;
  char* end = nullptr;
  const long h = std::strtol(hour, &end, 10);
  if (*end != '\0' || h < 0 || h > 23) return pcNow;
  return std::floor(pcNow) + static_cast<double>(h) / 24.0;
}

/// A time zone with a fixed offset (seconds east of UTC) and daylight flag; counts its reads.
class FixedTimeZone final : public TimeZoneSource {
 public:
  FixedTimeZone(long utcOffsetSeconds = 0, int isDst = 0) : snapshot_{utcOffsetSeconds, isDst} {}
  void Set(long utcOffsetSeconds, int isDst) { snapshot_ = {utcOffsetSeconds, isDst}; }
  os::TimeZoneSnapshot Read() override {
    ++reads;
    return snapshot_;
  }
  int reads = 0;

 private:
  os::TimeZoneSnapshot snapshot_;
};

}  // namespace korvo::core::testing
