#include "planner/time/win32time.h"

#include "planner/time/datetime.h"

namespace korvo::core {

double SystemClock::PcNow() const {
  const os::LocalClockReading now = os::ReadLocalClock();
  return MakeDate(now.Year, now.Month, now.Day, now.Hour, now.Minute,
                  now.Second + now.Microsecond / 1e6);
}

Win32Time::Win32Time(const Clock& clock, TimeZoneSource& zone, const LocalTimeSettings& settings)
    : clock_(clock), zone_(zone), settings_(settings) {}

void Win32Time::RefreshTimeZone() {
  const os::TimeZoneSnapshot snapshot = zone_.Read();
  // The offset is seconds east of UTC (local = UTC + offset); we keep the hours to add to PC
  // time to get UTC, so a zone west of Greenwich gives a positive number (MST: +7).
  // (+ 0.0 turns the -0 of UTC itself into 0.)
  offsetHours_ = -static_cast<double>(snapshot.UtcOffsetSeconds) / 3600.0 + 0.0;
  state_ = snapshot.IsDst > 0 ? 2 : snapshot.IsDst == 0 ? 1 : 0;
}

double Win32Time::NowUtc() const { return clock_.PcNow() + offsetHours_ / 24.0; }

double Win32Time::NowObsLocal() const {
  if (settings_.UseObsLocalTime) return NowUtc() + settings_.ObsTimeFromUTC / 24.0;
  return clock_.PcNow();
}

double Win32Time::NowJD() const { return DateToJD(NowUtc()); }

double Win32Time::LocalToUtc(double d) const {
  if (settings_.UseObsLocalTime) return d - settings_.ObsTimeFromUTC / 24.0;
  return d + offsetHours_ / 24.0;
}

double Win32Time::UtcToLocal(double d) const {
  if (settings_.UseObsLocalTime) return d + settings_.ObsTimeFromUTC / 24.0;
  return d - offsetHours_ / 24.0;
}

}  // namespace korvo::core
