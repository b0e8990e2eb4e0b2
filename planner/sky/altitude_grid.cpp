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

/// The instant at the middle of a part of the grid, where its targets' apparent places are taken.
struct AltitudeGrid::Part {
  SkyInstant middle;
};

AltitudeGrid::AltitudeGrid(Sky& sky, double startJdUtc, double stepDays, int steps)
    : sky_(sky), startJd_(startJdUtc), stepDays_(stepDays), steps_(steps) {
  if (steps < 1) throw std::invalid_argument("AltitudesOverTime: no instants");
  if (steps > 1 && !(stepDays > 0)) throw std::invalid_argument("AltitudesOverTime: bad step");
  // Earth rotation at every step.
  cosEral_.resize(steps);
  sinEral_.resize(steps);
  for (int k = 0; k < steps; ++k) {
    const SkyInstant instant = sky_.At(JdAt(k));
    const eraASTROM& a = InstantAccess::Of(instant).astrom;
    cosEral_[k] = std::cos(a.eral);
    sinEral_[k] = std::sin(a.eral);
    if (k == 0) {
      sphi_ = a.sphi;
      cphi_ = a.cphi;
      refraction_ = RefractionTable(a);
    }
  }
  stepsPerPart_ = steps == 1 ? 1 : std::max(1, static_cast<int>(std::floor(kPartDays / stepDays)));
  for (int first = 0; first < steps; first += stepsPerPart_) {
    const int last = std::min(steps, first + stepsPerPart_) - 1;
    parts_.push_back({sky_.At(startJdUtc + (first + last) / 2.0 * stepDays)});
  }
}

AltitudeGrid::~AltitudeGrid() = default;

void AltitudeGrid::Sample(const Equatorial& target, int first, int last, float* altDeg,
                          float* azDeg) const {
  first = std::max(first, 0);
  last = std::min(last, steps_ - 1);
  for (int k = first; k <= last;) {
    const int part = k / stepsPerPart_;
    const int partLast = std::min(last, (part + 1) * stepsPerPart_ - 1);
    double ri = 0, di = 0;
    InstantAccess::Of(parts_[static_cast<std::size_t>(part)].middle).Apparent(target, ri, di);
    // sin(altitude) = cos(phi) cos(dec) cos(ri - eral) + sin(phi) sin(dec), as eraAtioq
    // rotates it before refraction.
    const double cd = std::cos(di), sd = std::sin(di);
    const double a = cphi_ * cd, b = sphi_ * sd;
    const double cr = std::cos(ri), sr = std::sin(ri);
    for (; k <= partLast; ++k) {
      const double cosHa = cr * cosEral_[k] + sr * sinEral_[k];  // cos(ri - eral)
      const double s = std::clamp(a * cosHa + b, -1.0, 1.0);
      altDeg[k - first] = static_cast<float>(Refracted(refraction_, std::asin(s) * kDegPerRad));
      if (azDeg != nullptr) {
        // eraAtioq's azimuth: north component sin(phi) x - cos(phi) z, east component y, of the
        // direction (cos d cos(ri - eral), cos d sin(ri - eral), sin d).
        const double y = cd * (sr * cosEral_[k] - cr * sinEral_[k]);
        const double north = sphi_ * cd * cosHa - cphi_ * sd;
        double az = std::atan2(y, -north) * kDegPerRad;
        if (az < 0) az += 360;
        azDeg[k - first] = static_cast<float>(az);
      }
    }
  }
}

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
  const AltitudeGrid grid(sky, startJdUtc, stepDays, steps);
  for (std::size_t i = 0; i < targets.size(); ++i) {
    grid.Sample(targets[i], 0, steps - 1, &out.altDeg[i * static_cast<std::size_t>(steps)]);
  }
  return out;
}

}  // namespace korvo::sky
