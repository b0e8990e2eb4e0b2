#pragma once
// The start-time rules every dialog with a start-time picker shares. Times are day-count
// date-times in the planner's local-time convention (days since 1899-12-30).

namespace korvo::core {
class Observation;
class Win32Time;
}  // namespace korvo::core

namespace korvo::dialogs {

inline constexpr double kTenMinutesDays = 0.006944444444444444;
inline constexpr double kThirtyMinutesDays = 0.020833333333333332;
inline constexpr double kHalfDay = 0.5;
/// About ten seconds: the gap between a proposed start and the end of the entry before it.
inline constexpr double kAfterPreviousDays = 0.00011574;

inline constexpr const char* kStartInPast =
    "The start time cannot be more than 30 min. in the past!";

/// Leaving a start-time field: a time more than 12 hours before now is one for after midnight
/// and gets a day added; `TooEarly` when it is then still more than `allowanceDays` (30 minutes)
/// before now. The import dialogs measure from their earliest start instead of now, with no
/// allowance.
struct LeaveResult {
  double Value;
  bool TooEarly;
};
LeaveResult LeaveRule(double value, double now, double allowanceDays = kThirtyMinutesDays);

/// Takes whole days off while `value` lies more than one day after `now`.
double PullBack(double value, double now);

/// The start proposed for a new entry: now + 10 minutes without a previous entry, else about
/// ten seconds after the previous entry ends (`previousSpanHrs` after its start).
double ProposedStart(const core::Observation* previous, double previousSpanHrs,
                     const core::Win32Time& time);

/// OK may act: timing is off, or the start is later than 30 minutes before now.
bool StartAllowed(double value, double now, bool disableTiming);

}  // namespace korvo::dialogs
