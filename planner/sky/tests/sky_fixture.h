#pragma once
// Shared helpers of the sky tests: calendar times to Julian dates, and ERFA's one-call path.

#include <erfa.h>
#include <erfam.h>

#include <cmath>

#include "planner/sky/sky.h"

namespace korvo::sky::testing {

inline constexpr double kSecond = 1.0 / 86400;
inline constexpr double kMinute = 1.0 / 1440;
inline constexpr double kHour = 1.0 / 24;

/// A civil date and time at `hoursFromUtc` to a UTC Julian date.
inline double Jd(int year, int month, int day, double hour = 0, double minute = 0,
                 double second = 0, double hoursFromUtc = 0) {
  double djm0 = 0, djm = 0;
  eraCal2jd(year, month, day, &djm0, &djm);
  return djm0 + djm + (hour + minute / 60 + second / 3600 - hoursFromUtc) / 24;
}

/// ERFA's one-call path for a J2000 position: eraAtco13 with the same atmosphere, UT1 = UTC and
/// no polar motion.
inline Horizontal OneCall(const Site& site, double jdUtc, const Equatorial& p) {
  const Atmosphere air = StandardAtmosphere(site.elevationM);
  const double utc1 = std::floor(jdUtc - 0.5) + 0.5;
  double aob = 0, zob = 0, hob = 0, dob = 0, rob = 0, eo = 0;
  eraAtco13(p.raHours * ERFA_DPI / 12, p.decDeg * ERFA_DD2R, 0, 0, 0, 0, utc1, jdUtc - utc1, 0,
            site.longitudeDeg * ERFA_DD2R, site.latitudeDeg * ERFA_DD2R, site.elevationM, 0, 0,
            air.pressureHpa, air.temperatureC, air.humidity, air.wavelengthUm, &aob, &zob, &hob,
            &dob, &rob, &eo);
  return {90 - zob * ERFA_DR2D, aob * ERFA_DR2D};
}

/// Angular distance in arcseconds between two observed places.
inline double ArcsecApart(const Horizontal& a, const Horizontal& b) {
  return eraSeps(a.azDeg * ERFA_DD2R, a.altDeg * ERFA_DD2R, b.azDeg * ERFA_DD2R,
                 b.altDeg * ERFA_DD2R) *
         ERFA_DR2D * 3600;
}

}  // namespace korvo::sky::testing
