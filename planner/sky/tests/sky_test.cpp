// Positions: the set-up-once path against ERFA's one-call path, the Moon's phase at published
// phase instants, planets by name and at published oppositions and conjunctions.

#include "planner/sky/sky.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

#include "planner/sky/tests/sky_fixture.h"

namespace korvo::sky {
namespace {

using testing::Jd;
using testing::kHour;
using testing::kMinute;

TEST(SkyInstant, AgreesWithTheOneCallPathWithinAnArcsecond) {
  const Site sites[] = {{33.8, -84.4, 320}, {69.5, 19.0, 10}, {-30.2446, -70.7494, 2663}};
  std::vector<Equatorial> targets;
  for (double ra = 0.3; ra < 24; ra += 1.7) {
    for (double dec = -85; dec <= 85; dec += 17) targets.push_back({ra, dec});
  }
  double worst = 0;
  for (const Site& site : sites) {
    Sky sky(site);
    // Two nights, at odd minutes so the instants fall anywhere between the hourly anchors.
    for (double jd = Jd(2026, 1, 1, 18); jd < Jd(2026, 1, 3, 6); jd += 97 * kMinute) {
      const SkyInstant instant = sky.At(jd);
      for (const Equatorial& t : targets) {
        const Horizontal ours = instant.Observe(t);
        const Horizontal one = testing::OneCall(site, jd, t);
        const double apart = testing::ArcsecApart(ours, one);
        worst = std::max(worst, apart);
        ASSERT_LT(apart, 1.0) << "site " << site.latitudeDeg << " jd " << jd << " ra " << t.raHours
                              << " dec " << t.decDeg << " alt " << one.altDeg;
      }
    }
  }
  RecordProperty("worst_arcsec", std::to_string(worst));
  std::printf("set-up-once path vs eraAtco13: worst %.6f arcsec\n", worst);
}

TEST(SkyInstant, MoonPhaseAtPublishedPhaseInstants) {
  // Phases of the Moon 2024 (U.S. Naval Observatory): new 11 Jan 11:57, first quarter 18 Jan
  // 03:52, full 25 Jan 17:54 UTC.
  Sky sky({51.48, 0.0, 50});
  EXPECT_LT(sky.At(Jd(2024, 1, 11, 11, 57)).Moon().illuminated, 0.005);
  EXPECT_NEAR(sky.At(Jd(2024, 1, 18, 3, 52)).Moon().illuminated, 0.5, 0.01);
  EXPECT_GT(sky.At(Jd(2024, 1, 25, 17, 54)).Moon().illuminated, 0.995);
}

TEST(SkyInstant, MoonSeparationIsMeasuredFromTheMoonAsSeenFromTheSite) {
  Sky sky({-30.2446, -70.7494, 2663});
  const SkyInstant instant = sky.At(Jd(2026, 3, 3, 4));
  const MoonView moon = instant.Moon();
  // Its own position is on it: the topocentric place, not the geocentric one (up to a degree
  // apart).
  EXPECT_LT(instant.MoonSeparationDeg(moon.position), 1.0 / 3600);
  EXPECT_NEAR(instant.Observe(moon.position).altDeg, moon.place.altDeg, 1.0 / 3600);
  EXPECT_NEAR(instant.MoonSeparationDeg({moon.position.raHours, moon.position.decDeg + 12}), 12,
              0.01);
  EXPECT_GT(moon.distanceKm, 356000);
  EXPECT_LT(moon.distanceKm, 407000);
}

/// Angular distance in degrees between two observed places.
double DegApart(const Horizontal& a, const Horizontal& b) {
  return testing::ArcsecApart(a, b) / 3600;
}

TEST(SkyInstant, PlanetsAtPublishedOppositionAndConjunction) {
  Sky sky({0, 0, 0});
  // Jupiter at opposition 2023 Nov 3 05 h UT; Mars in conjunction with the Sun 2023 Nov 18 (both
  // from the U.S. Naval Observatory's phenomena for 2023). Refraction bends both places alike
  // away from the horizon, so the elongations are taken from the observed places.
  const SkyInstant opposition = sky.At(Jd(2023, 11, 3, 5));
  EXPECT_GT(
      DegApart(opposition.Sun(), opposition.Observe(opposition.PlanetPosition(Planet::kJupiter))),
      177);
  const SkyInstant conjunction = sky.At(Jd(2023, 11, 18, 12));
  EXPECT_LT(
      DegApart(conjunction.Sun(), conjunction.Observe(conjunction.PlanetPosition(Planet::kMars))),
      3);
}

TEST(SkyInstant, PlanetsMoveAndTheirLightTimeCounts) {
  Sky sky({45, 7, 300});
  const Equatorial now = sky.At(Jd(2026, 1, 1)).PlanetPosition(Planet::kMercury);
  const Equatorial later = sky.At(Jd(2026, 1, 1) + 6 * kHour).PlanetPosition(Planet::kMercury);
  EXPECT_GT(std::fabs(later.raHours - now.raHours) * 15 * 3600, 60) << "a minute of arc or more";
}

TEST(PlanetByName, MercuryToNeptuneOnly) {
  struct Case {
    const char* name;
    std::optional<Planet> planet;
  };
  const Case cases[] = {
      {"Mercury", Planet::kMercury}, {"venus", Planet::kVenus},   {" MARS ", Planet::kMars},
      {"Jupiter", Planet::kJupiter}, {"Saturn", Planet::kSaturn}, {"Uranus", Planet::kUranus},
      {"Neptune", Planet::kNeptune}, {"Pluto", std::nullopt},     {"Moon", std::nullopt},
      {"Earth", std::nullopt},       {"Ceres", std::nullopt},     {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PlanetByName(c.name), c.planet);
  }
}

TEST(Sky, RefusesInstantsItCannotConvert) {
  Sky sky({45, 7, 300});
  EXPECT_THROW(sky.At(std::nan("")), std::domain_error);
  EXPECT_THROW(sky.At(Jd(1950, 1, 1)), std::domain_error);
  EXPECT_NO_THROW(sky.At(Jd(2040, 1, 1))) << "past the leap-second table: its last offset holds";
}

}  // namespace
}  // namespace korvo::sky
