// "Up tonight" at 40 N on the Greenwich meridian in the first night of 2026 (planner-local time
// is UTC): tonight's darkness, the hours a target spends above an altitude in it, the catalog
// search with its limit applied after the filter, and one target's night.

#include "planner/sky/up_tonight.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "planner/core/tests/plan_rig.h"
#include "planner/dialogs/search_rules.h"
#include "planner/sky/tests/sky_fixture.h"
#include "planner/sky/up_tonight_search.h"
#include "platform/text/number.h"

namespace korvo::sky {
namespace {

using testing::Jd;
using testing::kMinute;

const Site kSite{40, 0, 0};
const double kEvening = Jd(2026, 1, 1, 15);

/// The instant in [a, b] where the one-call path puts `p` at `alt` (it passes it once there).
double OneCallCrossing(const Site& site, const Equatorial& p, double a, double b, double alt) {
  const bool fallingThrough = testing::OneCall(site, a, p).altDeg > alt;
  while (b - a > 0.1 * testing::kSecond) {
    const double m = (a + b) / 2;
    ((testing::OneCall(site, m, p).altDeg > alt) == fallingThrough ? a : b) = m;
  }
  return (a + b) / 2;
}

TEST(UpTonight, DarknessRunsFromAstronomicalDuskToDawn) {
  Sky sky(kSite);
  const double dusk = *NextSunEvent(sky, SunEvent::kAstronomicalDusk, kEvening).jdUtc;
  const double dawn = *NextSunEvent(sky, SunEvent::kAstronomicalDawn, dusk).jdUtc;
  // From the afternoon before and from the middle of the night, the same darkness.
  for (const double now : {kEvening, Jd(2026, 1, 2, 1)}) {
    const std::optional<DarkSpan> dark = DarknessTonight(sky, now);
    ASSERT_TRUE(dark);
    EXPECT_NEAR(dark->fromJd, dusk, testing::kSecond);
    EXPECT_NEAR(dark->toJd, dawn, testing::kSecond);
  }
  // In the morning twilight the coming night is meant, not the one just gone.
  const std::optional<DarkSpan> next = DarknessTonight(sky, dawn + 20 * testing::kMinute);
  ASSERT_TRUE(next);
  EXPECT_NEAR(next->fromJd, *NextSunEvent(sky, SunEvent::kAstronomicalDusk, dawn).jdUtc,
              testing::kSecond);
  // At 70 N in December the Sun stays in twilight around noon: the darkness is the evening's,
  // from the -18 degree crossing to the next morning's.
  Sky arctic({70, 20, 0});
  const double noon = Jd(2026, 12, 21, 9);  // about local noon at 20 E
  const std::optional<DarkSpan> winter = DarknessTonight(arctic, noon);
  ASSERT_TRUE(winter);
  EXPECT_GT(winter->fromJd, noon);
  EXPECT_NEAR(winter->fromJd, *NextSunEvent(arctic, SunEvent::kAstronomicalDusk, noon).jdUtc,
              testing::kSecond);
  EXPECT_GT(winter->Hours(), 12);
  // No astronomical darkness at midsummer at 55 N; a polar night is dark throughout.
  Sky north({55, 0, 0});
  EXPECT_FALSE(DarknessTonight(north, Jd(2026, 6, 21, 12)));
  Sky polar({85, 0, 0});
  const std::optional<DarkSpan> polarNight = DarknessTonight(polar, Jd(2026, 12, 21, 12));
  ASSERT_TRUE(polarNight);
  EXPECT_NEAR(polarNight->Hours(), 24, 1e-6);  // the day the night is searched within
}

TEST(UpTonight, HoursAboveTheAltitudeAndTheBestTime) {
  Sky sky(kSite);
  const DarkSpan dark = *DarknessTonight(sky, kEvening);
  const Equatorial orion{5.5881, -5.3911};   // rises before dusk, sets after midnight
  const Equatorial polaris{2.53, 89.26};     // up all night
  const Equatorial southern{12.0, -70.0};    // never rises at 40 N
  const Equatorial riser{16.6948, 36.4613};  // M 13: rises before dawn
  const std::vector<Equatorial> targets{orion, polaris, southern, riser};
  const std::vector<TimeUp> up = TimeUpTonight(sky, targets, dark, 30);
  ASSERT_EQ(up.size(), 4u);

  // Orion's nebula: from dusk (or its rise through 30 degrees) until it sinks below 30.
  const double rises = OneCallCrossing(kSite, orion, kEvening, Jd(2026, 1, 1, 23), 30);
  const double sets = OneCallCrossing(kSite, orion, Jd(2026, 1, 1, 23), Jd(2026, 1, 2, 6), 30);
  const double expected = (sets - std::max(rises, dark.fromJd)) * 24;
  EXPECT_NEAR(up[0].hours, expected, 0.1);
  // Its best moment is its transit, to the step.
  EXPECT_NEAR(up[0].bestAltDeg, 90 - 40 - 5.39, 0.5);
  EXPECT_LT(std::fabs(up[0].bestJd - (rises + sets) / 2), 6 * kMinute);

  EXPECT_NEAR(up[1].hours, dark.Hours(), 1e-9);
  EXPECT_EQ(up[2].hours, 0);
  EXPECT_LT(up[2].bestAltDeg, 0);
  const double m13Rises = OneCallCrossing(kSite, riser, Jd(2026, 1, 2, 2), dark.toJd, 30);
  EXPECT_NEAR(up[3].hours, (dark.toJd - m13Rises) * 24, 0.1);
  EXPECT_NEAR(up[3].bestJd, dark.toJd, 1e-9);  // highest at dawn
}

class CatalogSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    catalog_.reset(gallet_open_catalog(GALLET_DATA_FILE));
    ASSERT_TRUE(catalog_);
  }
  UpTonightOutcome Search(const std::string& pattern, double alt = 10, double hours = 2,
                          const Site& site = kSite, double now = kEvening) {
    return SearchUpTonight(*catalog_, pattern, site, {now, alt, hours});
  }
  static std::vector<std::string> Names(const UpTonightOutcome& out) {
    std::vector<std::string> names;
    for (const UpMatch& m : out.Matches) names.push_back(m.name);
    return names;
  }
  std::unique_ptr<gallet::Catalog> catalog_;
};

TEST_F(CatalogSearch, KeepsOnlyWhatStaysUpLongEnough) {
  // Of M 40..M 49 in January: the winter sky is up, M 40 (Ursa Major) is up before dawn, and
  // the summer's M 4x are gone by dusk or too low.
  const UpTonightOutcome out = Search("^M 4[0-9] ");
  EXPECT_TRUE(out.ReplaceList);
  EXPECT_EQ(out.Message, "");
  const std::vector<std::string> names = Names(out);
  for (const char* up : {"M 41", "M 42", "M 43", "M 44", "M 45", "M 46", "M 47", "M 48"}) {
    EXPECT_NE(std::find(names.begin(), names.end(), up), names.end()) << up;
  }
  for (const std::string& name : names) EXPECT_NE(name, "M 4");
  // Harder limits keep fewer, each one a match of the looser search.
  const std::vector<std::string> strict = Names(Search("^M 4[0-9] ", 50, 4));
  EXPECT_LT(strict.size(), names.size());
  for (const std::string& name : strict) {
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
  }
  // Each shown with its hours and best time.
  ASSERT_FALSE(out.Matches.empty());
  core::testing::PlanRig rig;
  const UpMatch& m42 = *std::find_if(out.Matches.begin(), out.Matches.end(),
                                     [](const UpMatch& m) { return m.name == "M 42"; });
  EXPECT_EQ(UpMatchText(m42, rig.time), "M 42 (" + text::FixedDecimals(m42.up.hours, 1) +
                                            " h, best " + LocalHm(rig.time, m42.up.bestJd) + ")");
  EXPECT_GE(m42.up.hours, 2);
}

TEST_F(CatalogSearch, TheFiveHundredLimitComesAfterTheFilter) {
  // Well over 500 NGC 6xxx objects, few of them up on a January night.
  ASSERT_GT(catalog_->Search("^NGC 6").size(), dialogs::kMaxShownMatches);
  const UpTonightOutcome summer = Search("^NGC 6", 30, 3);
  EXPECT_TRUE(summer.ReplaceList);
  EXPECT_LT(summer.Matches.size(), dialogs::kMaxShownMatches);
  EXPECT_EQ(summer.Message, "");
  // With the whole sky's worth up, 500 shown and the search's own message.
  const UpTonightOutcome all = Search("^NGC", 0, 0.1);
  EXPECT_EQ(all.Matches.size(), dialogs::kMaxShownMatches);
  EXPECT_EQ(all.Message, dialogs::kTooManyMatches);
}

TEST_F(CatalogSearch, SaysWhyNothingIsShown) {
  struct Case {
    const char* what;
    UpTonightOutcome out;
    std::string message;
  };
  const Case cases[] = {
      {"no match", Search("^XYZ 1"), dialogs::NoMatchMessage("^XYZ 1")},
      {"a pattern the catalog refuses", Search("^M ("), ""},
      {"nothing up long enough", Search("^M 4 ", 10, 2),
       "The object matching \"^M 4 \" does not stay above 10\xC2\xB0 for 2 h of darkness "
       "tonight."},
      {"no darkness", Search("^M 4[0-9] ", 10, 2, {55, 0, 0}, Jd(2026, 6, 21, 12)),
       kNoDarknessTonight},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    EXPECT_FALSE(k.out.ReplaceList);
    EXPECT_TRUE(k.out.Matches.empty());
    if (k.message.empty()) {
      EXPECT_NE(k.out.Message, "");  // the catalog's own words
    } else {
      EXPECT_EQ(k.out.Message, k.message);
    }
  }
  EXPECT_EQ(NoneUpMessage(12, "^M 1", {0, 30, 2.5}),
            "None of the 12 objects matching \"^M 1\" stays above 30\xC2\xB0 for 2.5 h of "
            "darkness tonight.");
}

TEST(TargetNight, RiseTransitSetAndTheAltitudeAtStart) {
  core::testing::PlanRig rig;
  Sky sky(kSite);
  const Equatorial orion{5.5881, -5.3911};
  EntryPosition p;
  p.kind = EntryPosition::Kind::kFixed;
  p.fixed = orion;
  const double start = Jd(2026, 1, 1, 21);
  const TargetNight n = NightOfTarget(sky, p, start, 10);
  const double rises = OneCallCrossing(kSite, orion, kEvening, Jd(2026, 1, 1, 23), 10);
  const double sets = OneCallCrossing(kSite, orion, Jd(2026, 1, 1, 23), Jd(2026, 1, 2, 6), 10);
  ASSERT_EQ(n.up.size(), 1u);
  EXPECT_NEAR(n.up[0].fromJd, rises, 0.5 * kMinute);
  EXPECT_NEAR(n.up[0].toJd, sets, 0.5 * kMinute);
  EXPECT_NEAR(n.highestAltDeg, 90 - 40 - 5.39, 0.3);
  EXPECT_NEAR(n.startAltDeg, testing::OneCall(kSite, start, orion).altDeg, 1e-6);
  EXPECT_EQ(TargetNightText(n, rig.time),
            "Up " + LocalHm(rig.time, rises) + "-" + LocalHm(rig.time, sets) + ", highest " +
                LocalHm(rig.time, n.highestJd) + " at 45\xC2\xB0; at start " +
                std::to_string(std::lround(n.startAltDeg)) + "\xC2\xB0");

  // Up all night: from sunset to sunrise. Never up: said so.
  EntryPosition polaris = p;
  polaris.fixed = {2.53, 89.26};
  const TargetNight all = NightOfTarget(sky, polaris, start, 10);
  ASSERT_EQ(all.up.size(), 1u);
  EXPECT_DOUBLE_EQ(all.up[0].fromJd, all.night.startJd);
  EXPECT_DOUBLE_EQ(all.up[0].toJd, all.night.endJd);
  EntryPosition southern = p;
  southern.fixed = {12.0, -70.0};
  const TargetNight never = NightOfTarget(sky, southern, start, 10);
  EXPECT_TRUE(never.up.empty());
  EXPECT_EQ(TargetNightText(never, rig.time).rfind("Below 10\xC2\xB0 all night (highest -", 0), 0u);
  // Setting after dusk and rising again before dawn: two stretches, both said.
  EntryPosition returning = p;
  returning.fixed = {19.25, 20.0};
  const TargetNight twice = NightOfTarget(sky, returning, start, 10);
  ASSERT_EQ(twice.up.size(), 2u);
  EXPECT_DOUBLE_EQ(twice.up[0].fromJd, twice.night.startJd);
  EXPECT_DOUBLE_EQ(twice.up[1].toJd, twice.night.endJd);
  EXPECT_EQ(TargetNightText(twice, rig.time, false)
                .rfind("Up " + LocalHm(rig.time, twice.up[0].fromJd) + "-" +
                           LocalHm(rig.time, twice.up[0].toJd) + ", " +
                           LocalHm(rig.time, twice.up[1].fromJd) + "-" +
                           LocalHm(rig.time, twice.up[1].toJd) + ", highest ",
                       0),
            0u);
  // A limit not reached is not rounded up to it: 9.7 below 10 reads "9.7", not "10".
  TargetNight low = never;
  low.highestAltDeg = 9.7;
  EXPECT_EQ(TargetNightText(low, rig.time, false)
                .rfind("Below 10\xC2\xB0 all night (highest 9.7\xC2\xB0", 0),
            0u);
  // A planet moves: its own position at every sample.
  EntryPosition jupiter;
  jupiter.kind = EntryPosition::Kind::kPlanet;
  jupiter.planet = Planet::kJupiter;
  const TargetNight j = NightOfTarget(sky, jupiter, start, 10);
  EXPECT_FALSE(j.up.empty());
  EXPECT_GT(j.highestAltDeg, 60);
}

}  // namespace
}  // namespace korvo::sky
