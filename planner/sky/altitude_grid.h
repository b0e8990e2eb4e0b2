#pragma once
// Altitudes of many fixed targets over a night at equal steps: the catalog's "up tonight"
// question. One instant is set up per step and each target's apparent place once per half day;
// each step of each target then costs a rotation to the horizon and a look-up of ERFA's own
// refraction (tabulated from eraAtioq for the site). Agrees with ERFA's one-call path within an
// arcsecond.

#include <cstddef>
#include <span>
#include <vector>

#include "planner/sky/sky.h"

namespace korvo::sky {

struct AltitudeTable {
  double startJdUtc = 0;
  double stepDays = 0;
  int steps = 0;              ///< instants per target: start, start + step, ...
  std::vector<float> altDeg;  ///< observed altitude, degrees; target-major

  float At(std::size_t target, int step) const {
    return altDeg[target * static_cast<std::size_t>(steps) + static_cast<std::size_t>(step)];
  }
};

/// The observed altitude (with refraction) of every target at `steps` instants from
/// `startJdUtc`, `stepDays` apart. std::invalid_argument for steps < 1 or a step that is not
/// above 0 (with more than one step).
AltitudeTable AltitudesOverTime(Sky& sky, std::span<const Equatorial> targets, double startJdUtc,
                                double stepDays, int steps);

}  // namespace korvo::sky
