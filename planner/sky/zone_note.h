#pragma once
// The time-zone note of a night across a clock change. Planner-local times keep one offset from
// UTC all night: the time-zone snapshot the planner read when it started (or the observatory's
// own offset). Where the PC's zone changes its clocks during the night (or keeps another offset
// that night), times after the change stay on the snapshot's offset, and the chart and the
// report say so, so that a sunrise an hour off the wall clock is no surprise.

#include <functional>
#include <optional>
#include <string>

namespace korvo::core {
class Win32Time;
}

namespace korvo::sky {

/// The UTC offset (hours, east positive) the PC's clocks keep at a UTC Julian date. The program
/// asks the operating system; tests pass a rule.
using ZoneOffsetAt = std::function<double(double jdUtc)>;

/// "UTC\u22126", "UTC+5:30", "UTC" for an offset in hours east.
std::string UtcOffsetText(double hoursEast);

/// "Times are UTC−6 all night; clocks change at 02:00" when the clocks change between `fromJd`
/// and `toJd` (the time in planner-local time, the first change only), "Times are UTC−6 all
/// night; clocks keep UTC−7" when they keep another offset than the planner's all along;
/// nullopt when they keep the planner's offset, with the observatory's own offset
/// (UseObsLocalTime: a fixed number) or without `offsetAt`.
std::optional<std::string> ZoneChangeNote(const core::Win32Time& time, double fromJd, double toJd,
                                          const ZoneOffsetAt& offsetAt);

}  // namespace korvo::sky
