#include "planner/time/datetime.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <stdexcept>

#include "platform/text/civil_date.h"

namespace korvo::core {

namespace {

constexpr std::int64_t kSecondsPerDay = 86400;

// The range of the day-count date-time: 0100-01-01 00:00 (-657434, counted back with its time
// of day up to -657434.99999) to 9999-12-31 23:59:59.
constexpr double kBeforeFirstDate = -657435.0;
constexpr double kAfterLastDate = 2958466.0;

constexpr std::int64_t kEpochDays = text::DaysFromCivil(1899, 12, 30);

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

}  // namespace

double MakeDate(int year, int month, int day, int hour, int minute, double second) {
  // Months outside 1..12 and days outside the month roll over, as a date serial does.
  std::int64_t y = year + FloorDiv(month - 1, 12);
  const int m = static_cast<int>(month - 1 - FloorDiv(month - 1, 12) * 12) + 1;
  std::int64_t dayNumber = text::DaysFromCivil(y, m, 1) + (day - 1) - kEpochDays;

  const double totalSeconds = hour * 3600.0 + minute * 60.0 + second;
  if (!(std::fabs(totalSeconds) < 1e15)) throw std::out_of_range("time of day out of range");
  const double extraDays = std::floor(totalSeconds / kSecondsPerDay);
  dayNumber += static_cast<std::int64_t>(extraDays);
  const double fraction = (totalSeconds - extraDays * kSecondsPerDay) / kSecondsPerDay;

  // Before 1899-12-30 the integer part counts days back and the time of day is still added:
  // 1899-12-29 06:00 is -1.25.
  const double whole = static_cast<double>(dayNumber);
  return dayNumber >= 0 ? whole + fraction : whole - fraction;
}

DateParts SplitDate(double d) {
  if (!(d > kBeforeFirstDate && d < kAfterLastDate))  // also false for NaN
    throw std::out_of_range("date-time out of range");
  // Undo the backward count of dates before 1899-12-30 to get a linear day count.
  const double whole = std::trunc(d);
  const double linear = d >= 0 ? d : whole + (whole - d);
  const auto seconds = static_cast<std::int64_t>(std::llround(linear * kSecondsPerDay));
  const std::int64_t days = FloorDiv(seconds, kSecondsPerDay);
  const std::int64_t secondOfDay = seconds - days * kSecondsPerDay;

  DateParts parts;
  const text::CivilDate date = text::CivilFromDays(days + kEpochDays);
  parts.Year = static_cast<int>(date.Year);
  parts.Month = date.Month;
  parts.Day = date.Day;
  parts.Hour = static_cast<int>(secondOfDay / 3600);
  parts.Minute = static_cast<int>(secondOfDay / 60 % 60);
  parts.Second = static_cast<int>(secondOfDay % 60);
  return parts;
}

std::string FormatHms(double d) {
  const DateParts p = SplitDate(d);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", p.Hour, p.Minute, p.Second);
  return buf;
}

std::string FormatPlanTime(double d, bool reusablePlans) {
  if (reusablePlans) return FormatHms(d);
  // Month abbreviations are fixed in English whatever the desktop's language.
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const DateParts p = SplitDate(d);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%02d-%s-%04d %02d:%02d:%02d", p.Day, kMonths[p.Month - 1], p.Year,
                p.Hour, p.Minute, p.Second);
  return buf;
}

}  // namespace korvo::core
