#pragma once
// What the plug-in works out without the host or the planner: the status line over its copy of
// the plan, and the clock step of a wheel event.

#include <optional>
#include <string>
#include <vector>

namespace korvo::lumisk {

/// One row of the plug-in's copy of the plan.
struct Target {
  double StartJd = 0;
  double DurationDays = 0;
  std::string Name;  ///< 8-bit (Windows-1252)
};

struct Status {
  std::string Text;  ///< 8-bit; empty when there is nothing to say
  bool Imaging = false;
};

/// The status line at sky time `skyJd`: how long the target being imaged still runs, or how
/// long until the next one starts, or that the rest of the night is free.
Status StatusLine(const std::vector<Target>& targets, double skyJd);

/// Whole minutes in `days` (not negative). A Julian date keeps about 40 microseconds, so an
/// exact hour between two of them can come out a hair short; a millisecond is added before
/// truncating so that it still shows as 60, not 59.
int WholeMinutes(double days);

/// The clock step in days for a wheel event with key state `keys` and wheel delta `delta`, or
/// nullopt when the key state is not one the plug-in handles (the host keeps the event).
std::optional<double> WheelStepDays(int keys, int delta);

}  // namespace korvo::lumisk
