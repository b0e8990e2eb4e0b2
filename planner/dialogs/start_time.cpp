#include "planner/dialogs/start_time.h"

#include "planner/core/observation.h"
#include "planner/time/win32time.h"

namespace korvo::dialogs {

LeaveResult LeaveRule(double value, double now, double allowanceDays) {
  if (value < now - kHalfDay) value += 1;
  return {value, value < now - allowanceDays};
}

double PullBack(double value, double now) {
  while (value > now + 1) value -= 1;
  return value;
}

double ProposedStart(const core::Observation* previous, double previousSpanHrs,
                     const core::Win32Time& time) {
  if (previous == nullptr) return time.NowObsLocal() + kTenMinutesDays;
  return time.JDToLocal(previous->StartJD + previousSpanHrs / 24 + kAfterPreviousDays);
}

bool StartAllowed(double value, double now, bool disableTiming) {
  return disableTiming || value > now - kThirtyMinutesDays;
}

}  // namespace korvo::dialogs
