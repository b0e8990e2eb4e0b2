// Positions: the set-up-once path against ERFA's one-call path, the Moon's phase at published
// phase instants, planets by name and at published oppositions and conjunctions.

#include "planner/sky/sky.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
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

TEST(SkyInstant, MoonAgreesWithPublishedTopocentricPositions) {
  // The lunar theory ERFA offers (eraMoon98) is itself good to 3.7 arcseconds RMS in longitude
  // (18 at worst) against JPL's DE405 over 1960-2025, so the published places are met to what
  // it can do; the next test holds the rest of the path to the arcsecond. Leaving out the
  // Earth's motion over the light time put these 24 to 28 arcseconds off.
  constexpr double kLunarTheoryArcsec = 9;
  // JPL Horizons (DE430), apparent topocentric right ascension and declination of the Moon's
  // centre, true equator and equinox of date, airless, for 2020 April 6 at every whole hour of
  // UTC from 00:00, as seen from 22.959748 S, 67.787260 W, 5186 m (the Chajnantor plateau). As
  // published in astropy's test of its solar-system positions against Horizons
  // (astropy/coordinates/tests/test_solar_system.py, test_horizons_consistency_with_precision),
  // which adds 51.02 mas to Horizons' right ascensions for the frame bias; done here too.
  constexpr double kRaDeg[] = {
      170.167332531, 170.560688674, 170.923834838, 171.271663481, 171.620188972, 171.985340827,
      172.381766539, 172.821772139, 173.314502650, 173.865422398, 174.476108551, 175.144332386,
      175.864375310, 176.627519827, 177.422655853, 178.236955730, 179.056584831, 179.867427392,
      180.655815385, 181.409252074, 182.117113814, 182.771311578, 183.366872837, 183.902395443};
  constexpr double kDecDeg[] = {10.269112037, 10.058820647, 9.837152044, 9.603724551, 9.358956528,
                                9.104012390,  8.840674927,  8.571162442, 8.297917326, 8.023394488,
                                7.749873882,  7.479312991,  7.213246666, 6.952732614, 6.698336823,
                                6.450150213,  6.207828142,  5.970645962, 5.737565957, 5.507313851,
                                5.278462034,  5.049521497,  4.819038911, 4.585696512};
  constexpr double kFrameBiasDeg = 51.02376467 / 3.6e6;
  const Site site{-22.959748, -67.787260, 5186};
  Sky sky(site);
  const Atmosphere air = StandardAtmosphere(site.elevationM);
  double worst = 0;
  for (int hour = 0; hour < 24; ++hour) {
    SCOPED_TRACE(hour);
    const double jd = Jd(2020, 4, 6, hour);
    const MoonView moon = sky.At(jd).Moon();
    if (moon.place.altDeg < 5) continue;  // near the horizon refraction would dominate
    // The published place, from the equinox to the CIO (the equation of the origins), then to
    // the horizon with the same atmosphere.
    const double utc1 = std::floor(jd - 0.5) + 0.5, utc2 = jd - utc1;
    double tai1 = 0, tai2 = 0, tt1 = 0, tt2 = 0;
    ASSERT_EQ(eraUtctai(utc1, utc2, &tai1, &tai2), 0);
    eraTaitt(tai1, tai2, &tt1, &tt2);
    const double ri = (kRaDeg[hour] + kFrameBiasDeg) * ERFA_DD2R + eraEo06a(tt1, tt2);
    double aob = 0, zob = 0, hob = 0, dob = 0, rob = 0;
    ASSERT_EQ(
        eraAtio13(ri, kDecDeg[hour] * ERFA_DD2R, utc1, utc2, 0, site.longitudeDeg * ERFA_DD2R,
                  site.latitudeDeg * ERFA_DD2R, site.elevationM, 0, 0, air.pressureHpa,
                  air.temperatureC, air.humidity, air.wavelengthUm, &aob, &zob, &hob, &dob, &rob),
        0);
    const double apart = testing::ArcsecApart(moon.place, {90 - zob * ERFA_DR2D, aob * ERFA_DR2D});
    worst = std::max(worst, apart);
    EXPECT_LT(apart, kLunarTheoryArcsec) << "altitude " << moon.place.altDeg;
  }
  std::printf("Moon vs JPL Horizons: worst %.3f arcsec\n", worst);
}

TEST(SkyInstant, MoonFollowsTheFullChainForABodyAtFiniteDistance) {
  // The same lunar theory through ERFA's chain without shortcuts: the Moon's and the Earth's
  // barycentric positions at the instant the light left (light time iterated, no linear
  // motion), less the site's position now; then eraAtciq (aberration by the site's barycentric
  // velocity) and eraAtioq. Against it the interpolated anchors and the linear light time must
  // stay within an arcsecond.
  const Site sites[] = {{-22.959748, -67.787260, 5186}, {51.48, 0, 50}, {65, 25, 0}};
  double worst = 0;
  for (const Site& site : sites) {
    Sky sky(site);
    const Atmosphere air = StandardAtmosphere(site.elevationM);
    for (double jd = Jd(2026, 3, 1, 0, 17); jd < Jd(2026, 3, 4); jd += 193 * kMinute) {
      const MoonView moon = sky.At(jd).Moon();
      const double utc1 = std::floor(jd - 0.5) + 0.5, utc2 = jd - utc1;
      eraASTROM astrom{};
      double eo = 0;
      ASSERT_EQ(eraApco13(utc1, utc2, 0, site.longitudeDeg * ERFA_DD2R,
                          site.latitudeDeg * ERFA_DD2R, site.elevationM, 0, 0, air.pressureHpa,
                          air.temperatureC, air.humidity, air.wavelengthUm, &astrom, &eo),
                0);
      double tai1 = 0, tai2 = 0, tt1 = 0, tt2 = 0;
      eraUtctai(utc1, utc2, &tai1, &tai2);
      eraTaitt(tai1, tai2, &tt1, &tt2);
      double fromSite[3] = {0, 0, 0}, lightDays = 0;
      for (int pass = 0; pass < 4; ++pass) {
        double moonPv[2][3], earthHelio[2][3], earthBary[2][3];
        eraMoon98(tt1, tt2 - lightDays, moonPv);
        eraEpv00(tt1, tt2 - lightDays, earthHelio, earthBary);
        for (int i = 0; i < 3; ++i) fromSite[i] = earthBary[0][i] + moonPv[0][i] - astrom.eb[i];
        lightDays = std::sqrt(fromSite[0] * fromSite[0] + fromSite[1] * fromSite[1] +
                              fromSite[2] * fromSite[2]) *
                    ERFA_AULT / ERFA_DAYSEC;
      }
      double rc = 0, dc = 0, ri = 0, di = 0;
      eraC2s(fromSite, &rc, &dc);
      eraAtciq(rc, dc, 0, 0, 0, 0, &astrom, &ri, &di);
      double aob = 0, zob = 0, hob = 0, dob = 0, rob = 0;
      eraAtioq(ri, di, &astrom, &aob, &zob, &hob, &dob, &rob);
      const double apart =
          testing::ArcsecApart(moon.place, {90 - zob * ERFA_DR2D, aob * ERFA_DR2D});
      worst = std::max(worst, apart);
      ASSERT_LT(apart, 1.0) << "site " << site.latitudeDeg << " jd " << jd;
    }
  }
  std::printf("Moon vs ERFA's full chain: worst %.3f arcsec\n", worst);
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
