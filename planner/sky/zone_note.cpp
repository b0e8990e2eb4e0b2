#include "planner/sky/zone_note.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "planner/sky/check.h"
#include "planner/time/win32time.h"

namespace korvo::sky {

namespace {

constexpr double kMinuteDays = 1.0 / 1440;
/// Zones change their clocks by whole quarter hours at most once a night: a look every ten
/// minutes finds a change, and halving finds its minute.
constexpr double kLookDays = 10 * kMinuteDays;

bool SameOffset(double a, double b) { return std::fabs(a - b) < 0.5 / 60; }

}  // namespace

std::string UtcOffsetText(double hoursEast) {
  const long minutes = std::lround(hoursEast * 60);
  if (minutes == 0) return "UTC";
  const long whole = std::labs(minutes);
  char text[32];
  // U+2212 MINUS SIGN, as times are written for people.
  const char* sign = minutes < 0 ? "\xE2\x88\x92" : "+";
  if (whole % 60 == 0) {
    std::snprintf(text, sizeof text, "UTC%s%ld", sign, whole / 60);
  } else {
    std::snprintf(text, sizeof text, "UTC%s%ld:%02ld", sign, whole / 60, whole % 60);
  }
  return text;
}

std::optional<std::string> ZoneChangeNote(const core::Win32Time& time, double fromJd, double toJd,
                                          const ZoneOffsetAt& offsetAt) {
  if (!offsetAt || time.Settings().UseObsLocalTime || !(toJd > fromJd)) return std::nullopt;
  const double shown = -time.PcUtcOffsetHours();
  const std::string head = "Times are " + UtcOffsetText(shown) + " all night; ";
  const double first = offsetAt(fromJd);
  for (double jd = fromJd; jd < toJd;) {
    const double next = std::min(toJd, jd + kLookDays);
    if (!SameOffset(offsetAt(next), first)) {
      double a = jd, b = next;
      while (b - a > 0.25 * kMinuteDays) {
        const double m = (a + b) / 2;
        (SameOffset(offsetAt(m), first) ? a : b) = m;
      }
      return head + "clocks change at " + LocalHm(time, b);
    }
    jd = next;
  }
  if (!SameOffset(first, shown)) return head + "clocks keep " + UtcOffsetText(first);
  return std::nullopt;
}

}  // namespace korvo::sky
