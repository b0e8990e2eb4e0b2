#pragma once
// Day-count date-times (days since 1899-12-30 00:00) and their text forms. A date-time is rounded
// to the nearest whole second before it is shown, as the desktop date formatter does.

#include <string>

namespace korvo::core {

struct DateParts {
  int Year = 1899, Month = 12, Day = 30, Hour = 0, Minute = 0, Second = 0;
};

/// Date and time of day to a day-count date-time (proleptic Gregorian; negative before 1899-12-30
/// counts days back with the time of day added, as the OLE date does).
double MakeDate(int year, int month, int day, int hour = 0, int minute = 0, double second = 0);
/// Day-count date-time to its parts, rounded to the nearest whole second.
DateParts SplitDate(double d);

/// "Hh:Nn:Ss": two-digit 24-hour hours, minutes and seconds of the time of day (21:05:09).
/// Used for durations too: an amount of days shown as a time of day wraps after 24 hours.
std::string FormatHms(double d);

/// The plan-header and run-message time: "Hh:Nn:Ss" when reusable, else "dd-Mmm-yyyy Hh:Nn:Ss"
/// with the English month abbreviation (06-Dec-2026 21:05:09).
std::string FormatPlanTime(double d, bool reusablePlans);

}  // namespace korvo::core
