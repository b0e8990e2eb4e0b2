// The catalog path: many targets over a night against ERFA's one-call path.

#include "planner/sky/altitude_grid.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>
#include <vector>

#include "planner/sky/tests/sky_fixture.h"

namespace korvo::sky {
namespace {

using testing::Jd;
using testing::kMinute;

TEST(AltitudesOverTime, AgreesWithTheOneCallPathWithinAnArcsecond) {
  const Site site{-30.2446, -70.7494, 2663};
  Sky sky(site);
  std::vector<Equatorial> targets;
  for (double ra = 0.1; ra < 24; ra += 2.3) {
    for (double dec = -89; dec <= 89; dec += 11) targets.push_back({ra, dec});
  }
  // 13 hours at 10-minute steps: two parts, each with its own apparent places.
  const double start = Jd(2026, 6, 3, 22);
  const int steps = 79;
  const AltitudeTable table = AltitudesOverTime(sky, targets, start, 10 * kMinute, steps);
  ASSERT_EQ(table.altDeg.size(), targets.size() * steps);
  double worst = 0;
  for (std::size_t i = 0; i < targets.size(); ++i) {
    for (int k = 0; k < steps; k += 3) {
      const double expected = testing::OneCall(site, start + k * 10 * kMinute, targets[i]).altDeg;
      const double apart = std::fabs(table.At(i, k) - expected) * 3600;
      // A float holds an altitude to 0.02 arcseconds.
      worst = std::max(worst, apart);
      ASSERT_LT(apart, 1.0) << "target " << i << " step " << k << " alt " << expected;
    }
  }
  std::printf("altitude grid vs eraAtco13: worst %.3f arcsec\n", worst);
}

TEST(AltitudesOverTime, RefusesAnEmptyOrBackwardGrid) {
  Sky sky({45, 7, 0});
  const std::vector<Equatorial> one = {{1, 2}};
  EXPECT_THROW(AltitudesOverTime(sky, one, Jd(2026, 1, 1), kMinute, 0), std::invalid_argument);
  EXPECT_THROW(AltitudesOverTime(sky, one, Jd(2026, 1, 1), 0, 5), std::invalid_argument);
  EXPECT_EQ(AltitudesOverTime(sky, {}, Jd(2026, 1, 1), kMinute, 5).altDeg.size(), 0u);
}

}  // namespace
}  // namespace korvo::sky
