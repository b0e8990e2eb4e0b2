#pragma once
// Altitudes of many fixed targets at equal steps: the catalog's "up tonight" question and the
// night chart's curves. One instant is set up per step and each target's apparent place once per
// half day; each step of each target then costs a rotation to the horizon and a look-up of
// ERFA's own refraction (tabulated from eraAtioq for the site). Agrees with ERFA's one-call path
// within an arcsecond.

#include <cstddef>
#include <span>
#include <vector>

#include "planner/sky/sky.h"

namespace korvo::sky {

/// The set-up of one time grid (`steps` instants from `startJdUtc`, `stepDays` apart) that any
/// number of targets are then sampled on, each over the steps it needs. Holds the Sky it was made
/// with (which must outlive it).
class AltitudeGrid {
 public:
  /// std::invalid_argument for steps < 1 or a step that is not above 0 (with more than one step).
  AltitudeGrid(Sky& sky, double startJdUtc, double stepDays, int steps);
  ~AltitudeGrid();
  AltitudeGrid(const AltitudeGrid&) = delete;
  AltitudeGrid& operator=(const AltitudeGrid&) = delete;

  int Steps() const noexcept { return steps_; }
  double StartJd() const noexcept { return startJd_; }
  double StepDays() const noexcept { return stepDays_; }
  double JdAt(int step) const noexcept { return startJd_ + step * stepDays_; }

  /// The observed altitude (with refraction, degrees) of `target` at steps first..last into
  /// `altDeg[0..last-first]`, and its azimuth (north 0, east 90) into `azDeg` when given.
  void Sample(const Equatorial& target, int first, int last, float* altDeg,
              float* azDeg = nullptr) const;

 private:
  struct Part;
  Sky& sky_;
  double startJd_ = 0, stepDays_ = 0;
  int steps_ = 0;
  int stepsPerPart_ = 1;
  std::vector<double> cosEral_, sinEral_;
  double sphi_ = 0, cphi_ = 1;
  std::vector<double> refraction_;
  std::vector<Part> parts_;
};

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
