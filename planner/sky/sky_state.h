#pragma once
// The set-up astrometry of one instant, shared by the files of this library (not installed for
// other code: it brings in ERFA's header).

#include <erfa.h>
#include <erfam.h>

#include <cmath>

#include "planner/sky/sky.h"

namespace korvo::sky {

inline constexpr double kDegPerRad = 180.0 / ERFA_DPI;
inline constexpr double kRadPerHour = ERFA_DPI / 12.0;

inline double Norm(const double p[3]) { return std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]); }

struct SkyInstant::State {
  double jdUtc = 0;
  double tt1 = 0, tt2 = 0;
  eraASTROM astrom{};             // with the site's refraction
  eraASTROM geometric{};          // the same without refraction
  double ebp[3]{};                // the Earth's barycentric position used for astrom (au)
  double ebv[3]{};                // and its velocity (au/day)
  double moonP[3]{}, moonV[3]{};  // the Moon, geocentric (au, au/day)

  /// Apparent (CIRS) direction of a J2000 position.
  void Apparent(const Equatorial& position, double& ri, double& di) const {
    eraAtciqz(position.raHours * kRadPerHour, position.decDeg / kDegPerRad,
              const_cast<eraASTROM*>(&astrom), &ri, &di);
  }

  static Horizontal Observed(double ri, double di, const eraASTROM& with) {
    double aob = 0, zob = 0, hob = 0, dob = 0, rob = 0;
    eraAtioq(ri, di, const_cast<eraASTROM*>(&with), &aob, &zob, &hob, &dob, &rob);
    return {90.0 - zob * kDegPerRad, aob * kDegPerRad};
  }

  /// A geometric direction from the site (BCRS axes) to its apparent CIRS direction:
  /// aberration by the site's velocity, then the bias-precession-nutation matrix.
  void ToCirs(double direction[3], double sunDistanceAu, double cirs[3]) const {
    double unit[3], r = 0, ppr[3];
    eraPn(direction, &r, unit);
    eraAb(unit, const_cast<double*>(astrom.v), sunDistanceAu, astrom.bm1, ppr);
    eraRxp(const_cast<double(*)[3]>(astrom.bpn), ppr, cirs);
  }

  /// The Moon's position from the site (au, BCRS axes): where the Moon was when the light now
  /// arriving left it, less where the site is now. ToCirs then applies the aberration of the
  /// site's barycentric velocity, so the Moon's motion over the light time is its barycentric
  /// one too (the Earth's and its own about the Earth): leaving out the Earth's part puts the
  /// Moon up to 20 arcseconds off.
  void MoonFromSite(double top[3]) const {
    // The site's geocentric position: its barycentric one less the Earth's.
    double site[3];
    for (int i = 0; i < 3; ++i) site[i] = astrom.eb[i] - ebp[i];
    for (int i = 0; i < 3; ++i) top[i] = moonP[i] - site[i];
    const double lightDays = Norm(top) * ERFA_AULT / ERFA_DAYSEC;
    for (int i = 0; i < 3; ++i) top[i] -= (ebv[i] + moonV[i]) * lightDays;
  }
};

/// The set-up astrometry behind a SkyInstant.
struct InstantAccess {
  static const SkyInstant::State& Of(const SkyInstant& instant) { return *instant.state_; }
};

}  // namespace korvo::sky
