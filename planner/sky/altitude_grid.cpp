#include "planner/sky/altitude_grid.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "planner/sky/sky_state.h"

namespace korvo::sky {

namespace {

/// The refraction eraAtioq applies, as observed minus unrefracted altitude (degrees), every
/// kTableStepDeg of unrefracted altitude from -90 to 90.
constexpr double kTableStepDeg = 0.02;
constexpr int kTableSize = static_cast<int>(180 / kTableStepDeg) + 1;

std::vector<double> RefractionTable(const eraASTROM& site) {
  // A site on the equator looking along its meridian at the Earth rotation angle 0: a direction
  // of declination h - 90 degrees then has the unrefracted altitude h.
  eraASTROM probe = site;
  probe.sphi = 0;
  probe.cphi = 1;
  probe.xpl = probe.ypl = 0;
  probe.diurab = 0;
  probe.eral = 0;
  std::vector<double> table(kTableSize);
  for (int j = 0; j < kTableSize; ++j) {
    const double h = -90 + j * kTableStepDeg;
    double aob = 0, zob = 0, hob = 0, dob = 0, rob = 0;
    eraAtioq(0, (h - 90) / kDegPerRad, &probe, &aob, &zob, &hob, &dob, &rob);
    table[j] = (90 - zob * kDegPerRad) - h;
  }
  return table;
}

double Refracted(const std::vector<double>& table, double h) {
  const double x = (h + 90) / kTableStepDeg;
  const int j = std::clamp(static_cast<int>(x), 0, kTableSize - 2);
  const double f = x - j;
  return h + table[j] + (table[j + 1] - table[j]) * f;
}

/// The apparent places change by under half an arcsecond in six hours (annual and diurnal
/// aberration): each is computed at the middle of its part of the span.
constexpr double kPartDays = 0.5;

}  // namespace

AltitudeTable AltitudesOverTime(Sky& sky, std::span<const Equatorial> targets, double startJdUtc,
                                double stepDays, int steps) {
  if (steps < 1) throw std::invalid_argument("AltitudesOverTime: no instants");
  if (steps > 1 && !(stepDays > 0)) throw std::invalid_argument("AltitudesOverTime: bad step");
  AltitudeTable out;
  out.startJdUtc = startJdUtc;
  out.stepDays = stepDays;
  out.steps = steps;
  out.altDeg.assign(targets.size() * static_cast<std::size_t>(steps), 0.0f);
  if (targets.empty()) return out;

  // Earth rotation at every step.
  std::vector<double> cosEral(steps), sinEral(steps);
  double sphi = 0, cphi = 1;
  std::vector<double> table;
  for (int k = 0; k < steps; ++k) {
    const SkyInstant instant = sky.At(startJdUtc + k * stepDays);
    const eraASTROM& a = InstantAccess::Of(instant).astrom;
    cosEral[k] = std::cos(a.eral);
    sinEral[k] = std::sin(a.eral);
    if (k == 0) {
      sphi = a.sphi;
      cphi = a.cphi;
      table = RefractionTable(a);
    }
  }

  const int stepsPerPart =
      steps == 1 ? 1 : std::max(1, static_cast<int>(std::floor(kPartDays / stepDays)));
  for (int first = 0; first < steps; first += stepsPerPart) {
    const int last = std::min(steps, first + stepsPerPart) - 1;
    const SkyInstant middle = sky.At(startJdUtc + (first + last) / 2.0 * stepDays);
    const auto& state = InstantAccess::Of(middle);
    for (std::size_t i = 0; i < targets.size(); ++i) {
      double ri = 0, di = 0;
      state.Apparent(targets[i], ri, di);
      // sin(altitude) = cos(phi) cos(dec) cos(ri - eral) + sin(phi) sin(dec), as eraAtioq
      // rotates it before refraction.
      const double a = cphi * std::cos(di), b = sphi * std::sin(di);
      const double cr = std::cos(ri), sr = std::sin(ri);
      float* row = &out.altDeg[i * static_cast<std::size_t>(steps)];
      for (int k = first; k <= last; ++k) {
        const double s = std::clamp(a * (cr * cosEral[k] + sr * sinEral[k]) + b, -1.0, 1.0);
        row[k] = static_cast<float>(Refracted(table, std::asin(s) * kDegPerRad));
      }
    }
  }
  return out;
}

}  // namespace korvo::sky
