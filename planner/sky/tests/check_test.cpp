// The observability check on small plans at a site at 40 N on the Greenwich meridian, in the first
// nights of 2026 (the PC clock runs on UTC, so planner-local times are UTC).

#include "planner/sky/check.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "planner/core/tests/plan_rig.h"
#include "planner/sky/gallet_lookup.h"
#include "planner/sky/tests/sky_fixture.h"
#include "planner/time/datetime.h"

namespace korvo::sky {
namespace {

using core::testing::PlainSettings;
using core::testing::PlanRig;
using testing::Jd;
using testing::kHour;
using testing::kMinute;
using testing::kSecond;

const Site kSite{40, 0, 0};

profile::ObservatorySettings SiteSettings(bool timing = true) {
  profile::ObservatorySettings s = PlainSettings();
  s.ObsLatitude = kSite.latitudeDeg;
  s.ObsLongitude = kSite.longitudeDeg;
  s.DisableTiming = !timing;
  return s;
}

std::string Hm(double jd) {
  return core::FormatHms(std::round(core::Win32Time::JDToDate(jd) * 1440) / 1440).substr(0, 5);
}

/// The instant in [a, b] where the one-call path puts `p` at `alt` (it passes it once there).
double OneCallCrossing(const Equatorial& p, double a, double b, double alt) {
  const bool fallingThrough = testing::OneCall(kSite, a, p).altDeg > alt;
  while (b - a > 0.1 * kSecond) {
    const double m = (a + b) / 2;
    ((testing::OneCall(kSite, m, p).altDeg > alt) == fallingThrough ? a : b) = m;
  }
  return (a + b) / 2;
}

struct Rig : PlanRig {
  explicit Rig(profile::ObservatorySettings s = SiteSettings()) : PlanRig(std::move(s)) {}

  core::Observation& Put(const std::string& name, std::int32_t kind, double startJd, double hours,
                         double ra = 0, double dec = 0, double minAlt = 0) {
    auto obs = Entry(name, startJd, hours, kind);
    obs->RA = ra;
    obs->Dec = dec;
    obs->MinAlt = minAlt;
    EXPECT_TRUE(plan.AddObservation(std::move(obs), false)) << name;
    return plan.At(plan.Count() - 1);
  }

  SkyCheck Check(const DeepSkyLookup& deepSky = {}, std::optional<Site> site = {}) {
    return CheckPlan(plan, settings, site, deepSky);
  }
};

std::vector<SkyWarning> OfKind(const SkyCheck& c, WarningKind kind) {
  std::vector<SkyWarning> out;
  for (const SkyWarning& w : c.warnings) {
    if (w.kind == kind) out.push_back(w);
  }
  return out;
}

TEST(CheckPlan, ATargetThatSetsDuringItsSlot) {
  const Equatorial star{2.0, 10.0};
  // It sinks through 10 degrees in the small hours of 2 January.
  const double sinks = OneCallCrossing(star, Jd(2026, 1, 1, 21), Jd(2026, 1, 2, 6), 10);
  Rig rig;
  const double start = sinks - 60 * kMinute;
  rig.Put("Star", core::kObsCoordinates, start, 96.0 / 60, star.raHours, star.decDeg);
  const SkyCheck c = rig.Check();
  const std::vector<SkyWarning> low = OfKind(c, WarningKind::kBelowLimit);
  ASSERT_EQ(low.size(), 1u);
  EXPECT_NEAR(low[0].jdUtc, sinks, 2 * kSecond);
  const double end = start + rig.plan.TotalTimeSpan(0) / 24;
  EXPECT_EQ(low[0].text, "Star sinks below 10\xC2\xB0 at " + Hm(sinks) + ", " +
                             std::to_string(std::lround((end - sinks) * 1440)) +
                             " min before its slot ends");
  EXPECT_LT(low[0].value, 10);
  ASSERT_EQ(c.entries.size(), 1u);
  EXPECT_TRUE(c.entries[0].belowLimit);
  EXPECT_GT(*c.entries[0].altStart, 10);
  EXPECT_LT(*c.entries[0].altEnd, 10);
}

TEST(CheckPlan, ATargetBelowItsOwnMinimumAltitude) {
  // MinAlt stands in for HorizonAlt; rising through 30 degrees after the slot begins.
  const Equatorial star{8.0, 20.0};
  const double rises = OneCallCrossing(star, Jd(2026, 1, 1, 18), Jd(2026, 1, 1, 23), 30);
  Rig rig;
  rig.Put("Riser", core::kObsCoordinates, rises - 20 * kMinute, 1, star.raHours, star.decDeg, 30);
  const std::vector<SkyWarning> low = OfKind(rig.Check(), WarningKind::kBelowLimit);
  ASSERT_EQ(low.size(), 1u);
  EXPECT_EQ(low[0].text, "Riser is below 30\xC2\xB0 until " + Hm(rises) + ", 20 min into its slot");
}

TEST(CheckPlan, ASlotRunningIntoDawn) {
  Sky sky(kSite);
  const double dawn = *NextSunEvent(sky, SunEvent::kNauticalDawn, Jd(2026, 1, 2, 0)).jdUtc;
  Rig rig;
  // High in the south-east before dawn.
  rig.Put("NGC 7000", core::kObsCoordinates, dawn - 45 * kMinute, 1, 13.0, 30.0);
  const SkyCheck c = rig.Check();
  const std::vector<SkyWarning> lit = OfKind(c, WarningKind::kTwilight);
  ASSERT_EQ(lit.size(), 1u);
  EXPECT_EQ(lit[0].text, "NGC 7000: the Sun is above -12\xC2\xB0 from " + Hm(dawn) + " (dawn)");
  EXPECT_NEAR(lit[0].jdUtc, dawn, 5 * kSecond);
  EXPECT_TRUE(OfKind(c, WarningKind::kBelowLimit).empty());
}

TEST(CheckPlan, ATargetNextToABrightMoon) {
  Sky sky(kSite);
  const double start = Jd(2026, 1, 2, 22);  // the Moon is full on 3 January
  const MoonView moon = sky.At(start + 30 * kMinute).Moon();
  ASSERT_GT(moon.place.altDeg, 20);
  Rig rig;
  rig.Put("M 45", core::kObsCoordinates, start, 1, moon.position.raHours,
          moon.position.decDeg + 12);
  const std::vector<SkyWarning> near = OfKind(rig.Check(), WarningKind::kMoon);
  ASSERT_EQ(near.size(), 1u);
  EXPECT_NEAR(near[0].value, 12, 0.6);
  const long lit = std::lround(sky.At(near[0].jdUtc).Moon().illuminated * 100);
  EXPECT_GE(lit, 95);
  EXPECT_EQ(near[0].text, "M 45: the Moon (" + std::to_string(lit) + "% lit) is " +
                              std::to_string(std::lround(near[0].value)) + "\xC2\xB0 away");

  // Far from the Moon: nothing said.
  Rig far;
  far.Put("Far", core::kObsCoordinates, start, 1, moon.position.raHours + 6, 40);
  EXPECT_TRUE(OfKind(far.Check(), WarningKind::kMoon).empty());
}

TEST(CheckPlan, AMajorPlanetByName) {
  Rig rig;
  // Jupiter is at opposition on 10 January 2026: high at midnight, down at noon.
  rig.Put("Jupiter", core::kObsMajorPlanet, Jd(2026, 1, 10, 0), 1);
  rig.Put("Jupiter", core::kObsMajorPlanet, Jd(2026, 1, 10, 12), 1);
  const SkyCheck c = rig.Check();
  ASSERT_EQ(c.entries.size(), 2u);
  EXPECT_EQ(c.entries[0].position.kind, EntryPosition::Kind::kPlanet);
  EXPECT_GT(*c.entries[0].altLowest, 60);
  EXPECT_FALSE(c.entries[0].belowLimit);
  ASSERT_EQ(OfKind(c, WarningKind::kBelowLimit).size(), 1u);
  EXPECT_EQ(OfKind(c, WarningKind::kBelowLimit)[0].row, 1);
  EXPECT_NE(OfKind(c, WarningKind::kBelowLimit)[0].text.find(
                "Jupiter stays below 10\xC2\xB0 for its whole slot (highest -"),
            std::string::npos);
  ASSERT_EQ(OfKind(c, WarningKind::kTwilight).size(), 1u);
  EXPECT_NE(OfKind(c, WarningKind::kTwilight)[0].text.find("for its whole slot (highest 2"),
            std::string::npos);
}

TEST(CheckPlan, ADeepSkyNameThroughTheCatalogAndWithout) {
  std::unique_ptr<gallet::Catalog> catalog(gallet_open_catalog(GALLET_DATA_FILE));
  ASSERT_TRUE(catalog);
  Rig rig;
  rig.Put("M 42", core::kObsDeepSky, Jd(2026, 1, 2, 14), 1);  // below the horizon by day
  const SkyCheck with = rig.Check(CatalogLookup(*catalog));
  ASSERT_EQ(with.entries[0].position.kind, EntryPosition::Kind::kFixed);
  EXPECT_NEAR(with.entries[0].position.fixed.raHours, 5.588, 0.01);
  EXPECT_NEAR(with.entries[0].position.fixed.decDeg, -5.39, 0.01);
  EXPECT_EQ(OfKind(with, WarningKind::kBelowLimit).size(), 1u);

  const SkyCheck without = rig.Check();
  EXPECT_EQ(without.entries[0].position.kind, EntryPosition::Kind::kNone);
  EXPECT_EQ(without.entries[0].position.note, kResolvedAtObservatory);
  EXPECT_TRUE(without.warnings.empty());

  Rig unknown;
  unknown.Put("NGC 99999", core::kObsDeepSky, Jd(2026, 1, 2, 14), 1);
  EXPECT_EQ(unknown.Check(CatalogLookup(*catalog)).entries[0].position.note,
            kResolvedAtObservatory);
}

TEST(CheckPlan, EntriesWithoutAPositionNeverWarn) {
  Rig rig;
  const double noon = Jd(2026, 1, 2, 12);
  rig.Put("Ceres", core::kObsMinorPlanet, noon, 0.5);
  rig.Put("Pluto", core::kObsMajorPlanet, noon + kHour, 0.5);
  rig.Put("Here", core::kObsCurrentPosition, noon - 2 * kHour, 0.5);  // a no-slew entry is first
  const SkyCheck c = rig.Check();
  EXPECT_TRUE(c.warnings.empty());
  ASSERT_EQ(c.entries.size(), 3u);
  EXPECT_EQ(c.entries[0].position.note, kNoSlew);
  EXPECT_EQ(c.entries[1].position.note, kResolvedAtObservatory);
  EXPECT_EQ(c.entries[2].position.note, kResolvedAtObservatory) << "Pluto is not covered";
  EXPECT_FALSE(c.entries[0].altStart);
}

TEST(CheckPlan, NoSiteMeansNoSkyAndSaysSoOnce) {
  profile::ObservatorySettings s = PlainSettings();  // a profile without a site
  Rig rig(s);
  rig.Put("Star", core::kObsCoordinates, Jd(2026, 1, 2, 12), 1, 2, 10);
  const SkyCheck c = rig.Check();
  EXPECT_FALSE(c.site);
  EXPECT_EQ(c.note, kNoSite);
  EXPECT_TRUE(c.warnings.empty());
  ASSERT_EQ(c.entries.size(), 1u);
  EXPECT_FALSE(c.entries[0].altStart);

  // A plan's own site stands in for the profile's.
  const SkyCheck sited = rig.Check({}, kSite);
  EXPECT_FALSE(sited.note);
  EXPECT_FALSE(sited.warnings.empty()) << "a star at noon";
}

TEST(CheckPlan, WithTimingDisabledOnlyNeverRisingCounts) {
  Rig rig(SiteSettings(false));
  // At noon, so a timed check would warn of both the Sun and the altitude.
  rig.Put("Deep South", core::kObsCoordinates, Jd(2026, 1, 2, 12), 1, 6, -75);
  rig.Put("Orion", core::kObsCoordinates, Jd(2026, 1, 2, 13), 1, 5.5, 0);
  const SkyCheck c = rig.Check();
  ASSERT_EQ(c.warnings.size(), 1u);
  const SkyWarning& w = c.warnings[0];
  EXPECT_EQ(w.kind, WarningKind::kNeverAboveLimit);
  EXPECT_EQ(w.row, 0);
  EXPECT_LT(w.value, 0);
  EXPECT_EQ(w.text.rfind("Deep South never rises above 10\xC2\xB0 tonight (highest -", 0), 0u);
  EXPECT_NE(w.text.find(" at " + Hm(w.jdUtc) + ")"), std::string::npos);
  ASSERT_TRUE(c.night);
  EXPECT_GE(w.jdUtc, c.night->startJd);
  EXPECT_LE(w.jdUtc, c.night->endJd);
  // The starts are ignored: no slot figures, only where the targets are.
  for (const EntrySky& e : c.entries) {
    SCOPED_TRACE(e.name);
    EXPECT_TRUE(e.at);
    EXPECT_FALSE(e.altStart || e.altMiddle || e.altEnd || e.altLowest || e.sunHighest ||
                 e.moonClosest || e.moonLit);
  }
}

TEST(MeasuredText, FiguresAtALimitShowWhichSideTheyAreOn) {
  struct Case {
    double value, limit;
    const char* measured;  // MeasuredText
    const char* tenth;     // FixedBesideLimit with one decimal
  };
  const Case cases[] = {
      {45.4, 10, "45", "45.4"},          {9.8, 10, "9.8", "9.8"},
      {29.997, 30, "29.997", "29.997"},  {30.004, 30, "30", "30.0"},
      {-12.03, -12, "-12.03", "-12.03"}, {-11.96, -12, "-12", "-12.0"},
      {29.96, 30, "29.96", "29.96"},     {29.9999999999, 30, "29.9999999999", "29.9999999999"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(MeasuredText(c.value, c.limit), c.measured);
    EXPECT_EQ(FixedBesideLimit(c.value, c.limit, 1), c.tenth);
  }
}

TEST(SkyTimeProblem, NamesTheEntryTheSkyCannotBeComputedFor) {
  Rig rig;
  rig.Put("M 42", core::kObsCoordinates, Jd(2026, 1, 1, 20), 1, 5.5881, -5.3911);
  EXPECT_EQ(SkyTimeProblem(rig.plan), std::nullopt);
  rig.Put("Old", core::kObsCoordinates, Jd(1955, 1, 1, 20), 1, 5.5881, -5.3911);
  EXPECT_EQ(SkyTimeProblem(rig.plan),
            "Old starts before 1960, when UTC began: the sky cannot be computed for it");
  EXPECT_THROW(rig.Check(), std::domain_error);
}

TEST(CheckPlan, WarningsComeInPlanOrder) {
  Rig rig;
  const double noon = Jd(2026, 1, 2, 12);
  rig.Put("Second", core::kObsCoordinates, noon + 2 * kHour, 0.5, 18, -60);
  rig.Put("First", core::kObsCoordinates, noon, 0.5, 18, -60);
  const SkyCheck c = rig.Check();
  ASSERT_EQ(c.warnings.size(), 4u);
  EXPECT_EQ(c.warnings[0].entry, "First");
  EXPECT_EQ(c.warnings[0].kind, WarningKind::kBelowLimit);
  EXPECT_EQ(c.warnings[1].kind, WarningKind::kTwilight);
  EXPECT_EQ(c.warnings[2].entry, "Second");
}

TEST(SiteFrom, TheProfileNeedsBothCoordinatesAndAPlanSiteWins) {
  profile::ObservatorySettings s;
  s.ObsLatitude = 40;
  EXPECT_FALSE(SiteFrom(s, std::nullopt));
  s.ObsLongitude = -105;
  s.ObsElevation = 2000;
  const std::optional<Site> site = SiteFrom(s, std::nullopt);
  ASSERT_TRUE(site);
  EXPECT_EQ(site->latitudeDeg, 40);
  EXPECT_EQ(site->longitudeDeg, -105);
  EXPECT_EQ(site->elevationM, 2000);
  EXPECT_EQ(SiteFrom(s, Site{-30, 70, 0})->latitudeDeg, -30);
}

}  // namespace
}  // namespace korvo::sky
