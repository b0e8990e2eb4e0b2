#pragma once
// Julian dates (UTC) inside the plan; calendar date-times in the planner's local-time
// convention outside it. A calendar date-time is a double counting days since 1899-12-30 00:00.

#include "platform/os/os.h"

namespace korvo::core {

/// JD of 1899-12-30 00:00, the origin of the day-count date-time.
inline constexpr double kJdOfDateZero = 2415018.5;

/// The two settings that choose what "local" means. The settings record holds them; the time
/// service keeps a reference, so a reload or an automation override takes effect at once.
struct LocalTimeSettings {
  bool UseObsLocalTime = false;  ///< local = UTC + ObsTimeFromUTC hours, not the PC's clock
  float ObsTimeFromUTC = 0.0f;   ///< the observatory's offset from UTC in hours (west negative)
};

/// "Now" as the PC's wall clock shows it, as a day-count date-time. Tests pin it.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual double PcNow() const = 0;
};

/// The machine's clock (localtime_r).
class SystemClock final : public Clock {
 public:
  double PcNow() const override;
};

/// Where the time zone comes from. Tests set TZ or pass a fixed snapshot.
class TimeZoneSource {
 public:
  virtual ~TimeZoneSource() = default;
  virtual os::TimeZoneSnapshot Read() = 0;
};

class SystemTimeZone final : public TimeZoneSource {
 public:
  os::TimeZoneSnapshot Read() override { return os::ReadTimeZone(); }
};

class Win32Time {
 public:
  Win32Time(const Clock& clock, TimeZoneSource& zone, const LocalTimeSettings& settings);

  /// Reads the time zone once and caches it; nothing else re-reads it.
  void RefreshTimeZone();
  /// Zone state: 0 unknown, 1 standard time, 2 daylight time.
  int ZoneState() const noexcept { return state_; }
  /// Hours to add to PC time to get UTC (MST: +7).
  double PcUtcOffsetHours() const noexcept { return offsetHours_; }

  double NowUtc() const;
  double NowObsLocal() const;
  double NowJD() const;
  double LocalToUtc(double d) const;
  double UtcToLocal(double d) const;
  static double DateToJD(double d) noexcept { return d + kJdOfDateZero; }
  static double JDToDate(double jd) noexcept { return jd - kJdOfDateZero; }
  double LocalToJD(double d) const { return DateToJD(LocalToUtc(d)); }
  double JDToLocal(double jd) const { return UtcToLocal(JDToDate(jd)); }

  const LocalTimeSettings& Settings() const noexcept { return settings_; }

 private:
  const Clock& clock_;
  TimeZoneSource& zone_;
  const LocalTimeSettings& settings_;
  double offsetHours_ = 0.0;
  int state_ = 0;
};

}  // namespace korvo::core
