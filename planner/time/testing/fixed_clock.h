#pragma once
// Test fakes for "now" and the time zone: a pinned wall clock and a fixed zone snapshot.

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
