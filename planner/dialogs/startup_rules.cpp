#include "planner/dialogs/startup_rules.h"

#include "planner/dialogs/start_time.h"
#include "platform/text/number.h"

namespace korvo::dialogs {

StartupChange StartupChangeRule(double value, double now, bool open) {
  StartupChange change{value, {}};
  if (change.Value < now - kHalfDay) change.Value += 1;
  if (change.Value < now - kThirtyMinutesDays) change.Warning = open ? kOpenInPast : kChillInPast;
  change.Value = PullBack(change.Value, now);
  return change;
}

std::int16_t ReadChillTemp(const std::string& text, std::int16_t previous) {
  const auto t = text::ParseRoundedInteger(text, INT16_MIN, INT16_MAX);
  return t ? static_cast<std::int16_t>(*t) : previous;
}

}  // namespace korvo::dialogs
