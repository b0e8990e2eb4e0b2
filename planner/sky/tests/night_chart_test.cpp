// The night chart of small plans at a site at 40 N on the Greenwich meridian (the PC clock runs
// on UTC, so planner-local times are UTC): golden documents, their structure, every slot drawn
// however far it lies from the night, a plan of 2,000 targets, the bands at other latitudes, the
// "now" marker, colours, where names go and what lies under the mouse.

#include "planner/sky/night_chart.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "planner/core/tests/plan_rig.h"
#include "planner/sky/tests/sky_fixture.h"

namespace korvo::sky {
namespace {

using core::testing::PlainSettings;
using core::testing::PlanRig;
using testing::Jd;
using testing::kHour;
using testing::kMinute;

profile::ObservatorySettings SiteSettings(double lat = 40, double lon = 0) {
  profile::ObservatorySettings s = PlainSettings();
  s.ObsLatitude = lat;
  s.ObsLongitude = lon;
  return s;
}

struct Rig : PlanRig {
  explicit Rig(profile::ObservatorySettings s = SiteSettings()) : PlanRig(std::move(s)) {}

  void Put(const std::string& name, std::int32_t kind, double startJd, double hours, double ra = 0,
           double dec = 0, double minAlt = 0) {
    auto obs = Entry(name, startJd, hours, kind);
    obs->RA = ra;
    obs->Dec = dec;
    obs->MinAlt = minAlt;
    ASSERT_TRUE(plan.AddObservation(std::move(obs), false)) << name;
  }

  std::optional<NightChart> Chart(double nowJd = 0) {
    return BuildNightChart(plan, CheckPlan(plan, settings, std::nullopt, {}), nowJd);
  }
};

/// The small plan of the golden document: four targets with a position (one with its own
/// limit, one planet, one that rises into the dawn) and a minor planet that has none.
void SmallPlan(Rig& rig) {
  rig.Put("M 42", core::kObsCoordinates, Jd(2026, 1, 1, 20), 1.5, 5.5881, -5.3911);
  rig.Put("NGC 2392", core::kObsCoordinates, Jd(2026, 1, 1, 21, 40), 1, 7.4863, 20.9117, 30);
  rig.Put("Jupiter", core::kObsMajorPlanet, Jd(2026, 1, 1, 23), 1);
  rig.Put("Ceres", core::kObsMinorPlanet, Jd(2026, 1, 2, 0, 30), 0.5);
  rig.Put("M 13", core::kObsCoordinates, Jd(2026, 1, 2, 5, 30), 1, 16.6948, 36.4613);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::vector<std::string> All(const std::string& text, const std::string& pattern) {
  std::vector<std::string> out;
  const std::regex re(pattern);
  for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator();
       ++it)
    out.push_back((*it)[1].str());
  return out;
}

TEST(NightChart, SmallPlanMatchesItsGoldenDocument) {
  Rig rig;
  SmallPlan(rig);
  const std::optional<NightChart> chart = rig.Chart();
  ASSERT_TRUE(chart);
  const std::string svg = NightChartSvg(*chart);
  const std::string golden = std::string(TEST_DATA_DIR) + "/night_chart_small.svg";
  if (std::getenv("KORVO_UPDATE_GOLDENS") != nullptr) {
    std::ofstream(golden, std::ios::binary) << svg;
    GTEST_SKIP() << "rewrote " << golden;
  }
  const std::string expected = ReadFile(golden);
  if (svg != expected) {
    // Where they part, not both whole documents.
    std::size_t at = 0;
    while (at < svg.size() && at < expected.size() && svg[at] == expected[at]) ++at;
    ADD_FAILURE() << "differs from " << golden << " at byte " << at << ": \""
                  << svg.substr(at > 40 ? at - 40 : 0, 120) << "\" against \""
                  << expected.substr(at > 40 ? at - 40 : 0, 120)
                  << "\" (KORVO_UPDATE_GOLDENS=1 rewrites it)";
  }
  // Built again, the same bytes.
  EXPECT_EQ(NightChartSvg(*rig.Chart()), svg);
}

TEST(NightChart, GoldenDocumentStructure) {
  const std::string svg = ReadFile(std::string(TEST_DATA_DIR) + "/night_chart_small.svg");
  ASSERT_FALSE(svg.empty());

  // One group per target with a position, in plan order (Ceres has none), each with exactly
  // one thick segment.
  EXPECT_EQ(All(svg, "<g class=\"target\" data-row=\"(\\d+)\""),
            (std::vector<std::string>{"0", "1", "2", "4"}));
  std::istringstream groups(svg);
  std::string line, group;
  std::vector<int> slotsPerTarget;
  for (std::string l; std::getline(groups, l);) {
    if (l.rfind("<g class=\"target\"", 0) == 0) slotsPerTarget.push_back(0);
    if (l.rfind("<path class=\"slot\"", 0) == 0) {
      ASSERT_FALSE(slotsPerTarget.empty()) << "a slot outside a target's group";
      ++slotsPerTarget.back();
    }
  }
  EXPECT_EQ(slotsPerTarget, (std::vector<int>{1, 1, 1, 1}));

  // The bands, dusk to dawn, each starting where the last one ended.
  EXPECT_EQ(All(svg, "class=\"band (\\w+)\""),
            (std::vector<std::string>{"day", "civil", "nautical", "astronomical", "night",
                                      "astronomical", "nautical", "civil", "day"}));
  const std::vector<std::string> xs = All(svg, "class=\"band \\w+\" x=\"([-0-9.]+)\"");
  const std::vector<std::string> ws = All(svg,
                                          "class=\"band \\w+\" x=\"[-0-9.]+\" y=\"[-0-9.]+\" "
                                          "width=\"([-0-9.]+)\"");
  ASSERT_EQ(xs.size(), ws.size());
  double expected = ChartFrame{}.left;
  for (std::size_t i = 0; i < xs.size(); ++i) {
    EXPECT_NEAR(std::stod(xs[i]), expected, 0.11) << i;
    EXPECT_GT(std::stod(ws[i]), 0) << i;
    expected = std::stod(xs[i]) + std::stod(ws[i]);
  }
  EXPECT_NEAR(expected, ChartFrame{}.right, 0.2);

  // The limits: HorizonAlt across the chart, NGC 2392's own 30 degrees over its slot.
  EXPECT_EQ(All(svg, "class=\"limit (\\w+)\"").size(), 2u);
  EXPECT_NE(svg.find("HorizonAlt 10\xC2\xB0"), std::string::npos);
  EXPECT_NE(svg.find("class=\"moon-curve\""), std::string::npos);
  EXPECT_NE(svg.find("stroke-dasharray=\"9 6\""), std::string::npos);
  EXPECT_NE(svg.find("% lit"), std::string::npos);
  EXPECT_EQ(svg.find("class=\"now\""), std::string::npos);
}

TEST(NightChart, ChartRunsFromAnHourBeforeSunsetToAnHourAfterSunrise) {
  Rig rig;
  SmallPlan(rig);
  const NightChart c = *rig.Chart();
  Sky sky({40, 0, 0});
  const double sunset = *PreviousSunEvent(sky, SunEvent::kSunset, Jd(2026, 1, 1, 20)).jdUtc;
  const double sunrise = *NextSunEvent(sky, SunEvent::kSunrise, Jd(2026, 1, 2, 4)).jdUtc;
  EXPECT_NEAR(c.fromJd, sunset - kHour, testing::kSecond);
  EXPECT_NEAR(c.toJd, sunrise + kHour, testing::kSecond);
  // Whole hours, labelled in planner-local time.
  ASSERT_FALSE(c.ticks.empty());
  EXPECT_EQ(c.ticks.front().label, "16:00");
  EXPECT_EQ(c.ticks.back().label, "08:00");
  // The thick segment is the slot: from its start to its end.
  const ChartTarget& m42 = c.targets.front();
  EXPECT_DOUBLE_EQ(m42.slot.front().jdUtc, rig.plan.At(0).StartJD);
  EXPECT_NEAR(m42.slot.back().jdUtc, rig.plan.At(0).StartJD + rig.plan.TotalTimeSpan(0) / 24, 1e-9);
}

TEST(NightChart, SlotsOutsideTheNightWidenTheChart) {
  Rig rig;
  // Jupiter from early afternoon into the evening: long before the night's chart would begin.
  rig.Put("Jupiter", core::kObsMajorPlanet, Jd(2026, 1, 1, 13), 5);
  rig.Put("M 42", core::kObsCoordinates, Jd(2026, 1, 1, 20), 1, 5.5881, -5.3911);
  const NightChart c = *rig.Chart();
  const ChartTarget& jupiter = c.targets.front();
  ASSERT_TRUE(jupiter.hasSlot);
  EXPECT_LT(c.fromJd, Jd(2026, 1, 1, 13));
  EXPECT_DOUBLE_EQ(jupiter.slotStartJd, Jd(2026, 1, 1, 13));
  EXPECT_DOUBLE_EQ(jupiter.slot.front().jdUtc, jupiter.slotStartJd);
  EXPECT_NEAR(jupiter.slot.back().jdUtc, Jd(2026, 1, 1, 13) + rig.plan.TotalTimeSpan(0) / 24, 1e-9);
  // The night itself is still there: the chart reaches an hour past sunrise.
  Sky sky({40, 0, 0});
  EXPECT_NEAR(c.toJd, *NextSunEvent(sky, SunEvent::kSunrise, Jd(2026, 1, 2, 4)).jdUtc + kHour,
              testing::kSecond);
  // Drawn inside the plot, over the day band.
  const std::string svg = NightChartSvg(c);
  const std::string slot = svg.substr(svg.find("<path class=\"slot\""));
  const double firstX = std::stod(slot.substr(slot.find(" d=\"M") + 5));
  EXPECT_GT(firstX, c.frame.left);
  EXPECT_EQ(c.bands.front().kind, SkyBand::kDay);
  EXPECT_GT(c.X(c.bands.front().toJd), firstX);
}

/// The white night at 65 N of the golden document: three targets of an hour at 22:00, 00:30 and
/// 04:00 Finnish summer time (UTC+3), of which the first and the last lie in daylight outside
/// the hour either side of the short night.
profile::ObservatorySettings FinnishSummerTime() {
  profile::ObservatorySettings s = SiteSettings(65.0, 25.5);
  s.UseObsLocalTime = true;
  s.ObsTimeFromUTC = 3;
  return s;
}

struct WhiteNight : Rig {
  WhiteNight() : Rig(FinnishSummerTime()) {
    Put("Vega", core::kObsCoordinates, Jd(2026, 6, 21, 22, 0, 0, 3), 1, 18.6156, 38.7836);
    Put("M 13", core::kObsCoordinates, Jd(2026, 6, 22, 0, 30, 0, 3), 1, 16.6948, 36.4613);
    Put("Capella", core::kObsCoordinates, Jd(2026, 6, 22, 4, 0, 0, 3), 1, 5.2782, 45.998);
  }
};

TEST(NightChart, WhiteNightMatchesItsGoldenDocumentWithEverySlot) {
  WhiteNight rig;
  const NightChart c = *rig.Chart();
  const std::string svg = NightChartSvg(c);
  const std::string golden = std::string(TEST_DATA_DIR) + "/night_chart_white_night.svg";
  if (std::getenv("KORVO_UPDATE_GOLDENS") != nullptr) {
    std::ofstream(golden, std::ios::binary) << svg;
    GTEST_SKIP() << "rewrote " << golden;
  }
  EXPECT_EQ(svg, ReadFile(golden)) << "KORVO_UPDATE_GOLDENS=1 rewrites " << golden;

  // The night is short, but the chart runs from the first start to the last end.
  EXPECT_LE(c.fromJd, rig.plan.At(0).StartJD);
  EXPECT_GE(c.toJd, rig.plan.At(2).StartJD + rig.plan.TotalTimeSpan(2) / 24);
  EXPECT_EQ(All(svg, "<path class=\"(slot)\"").size(), 3u);
  for (const ChartTarget& t : c.targets) {
    SCOPED_TRACE(t.name);
    ASSERT_GE(t.slot.size(), 2u);
    EXPECT_DOUBLE_EQ(t.slot.front().jdUtc, rig.plan.At(t.row).StartJD);
    EXPECT_NEAR(t.slot.back().jdUtc,
                rig.plan.At(t.row).StartJD + rig.plan.TotalTimeSpan(t.row) / 24, 1e-9);
  }
  // Each name stands by its own slot, all three of them.
  const std::vector<std::string> xs = All(svg, "<g class=\"name\"><text x=\"([-0-9.]+)\"");
  const std::vector<std::string> ys =
      All(svg, "<g class=\"name\"><text x=\"[-0-9.]+\" y=\"([-0-9.]+)\"");
  ASSERT_EQ(xs.size(), 3u);
  ASSERT_EQ(ys.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    const ChartTarget& t = c.targets[i];
    double nearest = 1e9;
    for (const ChartPoint& p : t.slot) {
      nearest = std::min(nearest, std::hypot(c.X(p.jdUtc) - std::stod(xs[i]),
                                             c.Y(std::max(p.altDeg, 0.0)) - std::stod(ys[i])));
    }
    EXPECT_LT(nearest, 60) << t.name;
  }
  // Every label comes after every slot: none is drawn over.
  EXPECT_GT(svg.find("<g class=\"labels\">"), svg.rfind("<path class=\"slot\""));
  EXPECT_GT(svg.find("class=\"moon-label\""), svg.find("<g class=\"labels\">"));
  EXPECT_GT(svg.find("class=\"limit-label\""), svg.find("<g class=\"labels\">"));
}

TEST(NightChart, AWeekOf2000TargetsHasEverySlotAndStaysSmall) {
  Rig rig;
  // "After previous" targets of about five minutes: seven days of them.
  double start = Jd(2026, 1, 3, 18);
  for (int i = 0; i < 2000; ++i) {
    auto obs = rig.Entry("F" + std::to_string(i + 1), start, 4.5 / 60);
    obs->RA = std::fmod(i * 0.37, 24.0);
    obs->Dec = std::fmod(i * 7.1, 120.0) - 40.0;
    ASSERT_TRUE(rig.plan.AddObservation(std::move(obs), false));
    const int last = rig.plan.Count() - 1;
    start = rig.plan.At(last).StartJD + rig.plan.TotalTimeSpan(last) / 24 + 10 * testing::kSecond;
  }
  ASSERT_GT(start - Jd(2026, 1, 3, 18), 6.5);
  const NightChart c = *rig.Chart();
  ASSERT_EQ(c.targets.size(), 2000u);
  EXPECT_LE(c.fromJd, rig.plan.At(0).StartJD);
  EXPECT_GE(c.toJd, start - 10 * testing::kSecond);
  for (const ChartTarget& t : c.targets) {
    ASSERT_TRUE(t.hasSlot) << t.name;
    ASSERT_GE(t.slot.size(), 2u) << t.name;
    // Only its own stretch of the week is sampled.
    ASSERT_LE(t.curve.back().jdUtc - t.curve.front().jdUtc, (2 * kCurveMarginHours + 1) * kHour)
        << t.name;
  }
  const std::string svg = NightChartSvg(c);
  EXPECT_EQ(All(svg, "<path class=\"(slot)\"").size(), 2000u);
  EXPECT_LT(svg.size(), 5'000'000u);
  // Ticks stay apart on a week: a label every twelve hours, the midnights dated.
  ASSERT_GE(c.ticks.size(), 2u);
  EXPECT_NEAR(c.ticks[1].jdUtc - c.ticks[0].jdUtc, 12 * kHour, 1e-9);
  EXPECT_NE(svg.find(">01-05</text>"), std::string::npos);
}

TEST(NightChart, NoNameWhereNothingOfItsTargetIsDrawn) {
  profile::ObservatorySettings s = SiteSettings();
  s.DisableTiming = true;
  Rig rig(std::move(s));
  // Without timing there are no slots: a name goes by its curve's highest point, and a target
  // that never rises (the south pole from 40 N) has neither.
  rig.Put("M 42", core::kObsCoordinates, Jd(2026, 1, 1, 20), 1, 5.5881, -5.3911);
  rig.Put("Octans", core::kObsCoordinates, Jd(2026, 1, 1, 21), 1, 0, -89);
  const NightChart c = *rig.Chart();
  const std::string svg = NightChartSvg(c);
  EXPECT_EQ(All(svg, "<path class=\"(slot)\"").size(), 0u);
  EXPECT_NE(svg.find(">M 42</text>"), std::string::npos);
  EXPECT_EQ(svg.find(">Octans</text>"), std::string::npos);
}

TEST(NightChart, ALongWinterNightKeepsHourlyTicks) {
  Rig rig(SiteSettings(55, 0));
  rig.Put("M 42", core::kObsCoordinates, Jd(2026, 12, 21, 22), 1, 5.5881, -5.3911);
  const NightChart c = *rig.Chart();
  ASSERT_GT((c.toJd - c.fromJd) * 24, 18);
  ASSERT_GE(c.ticks.size(), 2u);
  EXPECT_NEAR(c.ticks[1].jdUtc - c.ticks[0].jdUtc, kHour, 1e-9);
}

TEST(NightChart, BandsFollowTheSunAtEveryLatitude) {
  struct Case {
    const char* what;
    double lat;
    double startJd;
    std::vector<SkyBand> bands;
  };
  using B = SkyBand;
  const Case cases[] = {
      {"mid-latitude winter",
       40,
       Jd(2026, 1, 1, 22),
       {B::kDay, B::kCivil, B::kNautical, B::kAstronomical, B::kNight, B::kAstronomical,
        B::kNautical, B::kCivil, B::kDay}},
      // No astronomical darkness at midsummer at 60 N: the Sun turns at about -6.6 degrees.
      {"60 N midsummer",
       60,
       Jd(2026, 6, 21, 23),
       {B::kDay, B::kCivil, B::kNautical, B::kCivil, B::kDay}},
      // Polar day: the chart spans half a day either side of the plan and stays day.
      {"78 N midsummer", 78, Jd(2026, 6, 21, 23), {B::kDay}},
      // Polar night: never above astronomical twilight close to midwinter at 85 N.
      {"85 N midwinter", 85, Jd(2026, 12, 21, 23), {B::kNight}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Rig rig(SiteSettings(k.lat));
    rig.Put("Polaris", core::kObsCoordinates, k.startJd, 1, 2.53, 89.26);
    const NightChart c = *rig.Chart();
    std::vector<SkyBand> kinds;
    for (const ChartBand& b : c.bands) kinds.push_back(b.kind);
    EXPECT_EQ(kinds, k.bands);
    EXPECT_DOUBLE_EQ(c.bands.front().fromJd, c.fromJd);
    EXPECT_DOUBLE_EQ(c.bands.back().toJd, c.toJd);
    // The document draws whatever the night is.
    const std::string svg = NightChartSvg(c);
    EXPECT_EQ(All(svg, "<path class=\"(slot)\"").size(), 1u);
  }
}

TEST(NightChart, NoSiteGivesNoChart) {
  Rig rig(PlainSettings());
  rig.Put("M 42", core::kObsCoordinates, Jd(2026, 1, 1, 20), 1, 5.5881, -5.3911);
  EXPECT_FALSE(rig.Chart());
}

TEST(NightChart, EmptyPlanShowsTheNightOfNow) {
  Rig rig;
  // At noon, the coming night; its marker sits outside it.
  const std::optional<NightChart> c = rig.Chart(Jd(2026, 1, 1, 12));
  ASSERT_TRUE(c);
  EXPECT_GT(c->fromJd, Jd(2026, 1, 1, 15));
  EXPECT_LT(c->toJd, Jd(2026, 1, 2, 9));
  EXPECT_TRUE(c->targets.empty());
  EXPECT_FALSE(c->nowJd);
}

TEST(NightChart, NowMarkerOnlyWhenTheNightIsTonight) {
  struct Case {
    const char* what;
    double nowJd;
    bool marker;
  };
  const Case cases[] = {
      {"during the night", Jd(2026, 1, 1, 23), true},
      {"a week before", Jd(2025, 12, 25, 23), false},
      {"the next evening", Jd(2026, 1, 2, 19), false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Rig rig;
    rig.Put("M 42", core::kObsCoordinates, Jd(2026, 1, 1, 20), 1, 5.5881, -5.3911);
    const NightChart c = *rig.Chart(k.nowJd);
    EXPECT_EQ(c.nowJd.has_value(), k.marker);
    EXPECT_EQ(NightChartSvg(c).find("class=\"now\"") != std::string::npos, k.marker);
  }
}

TEST(NightChart, ColoursStayApartForTwelveTargetsThenComeRoundDashed) {
  Rig rig;
  for (int i = 0; i < 14; ++i) {
    rig.Put("T" + std::to_string(i), core::kObsCoordinates, Jd(2026, 1, 1, 19) + i * 40 * kMinute,
            0.5, i * 1.7, 10);
  }
  const NightChart c = *rig.Chart();
  ASSERT_EQ(c.targets.size(), 14u);
  std::set<std::string> first12;
  for (int i = 0; i < 12; ++i) {
    first12.insert(c.targets[i].colour);
    EXPECT_FALSE(c.targets[i].dashed);
  }
  EXPECT_EQ(first12.size(), 12u);
  EXPECT_EQ(c.targets[12].colour, c.targets[0].colour);
  EXPECT_TRUE(c.targets[12].dashed);
  // Names are placed apart from each other, inside the plot.
  const std::string svg = NightChartSvg(c);
  EXPECT_EQ(All(svg, "<g class=\"(name)\"").size(), 14u);
}

TEST(NightChart, ANightAcrossAClockChangeSaysSo) {
  Rig rig;
  rig.Put("M 42", core::kObsCoordinates, Jd(2026, 1, 1, 20), 1, 5.5881, -5.3911);
  const SkyCheck check = CheckPlan(rig.plan, rig.settings, std::nullopt, {});
  // The PC's clocks (UTC when the planner started) go forward an hour at 01:00 UTC.
  NightChartOptions options;
  options.zoneOffsetAt = [](double jd) { return jd < Jd(2026, 1, 2, 1) ? 0.0 : 1.0; };
  const NightChart c = *BuildNightChart(rig.plan, check, 0, options);
  EXPECT_EQ(c.zoneNote, "Times are UTC all night; clocks change at 01:00");
  EXPECT_NE(NightChartSvg(c).find(">Times are UTC all night; clocks change at 01:00</text>"),
            std::string::npos);
  // Clocks that keep the planner's offset: no note.
  options.zoneOffsetAt = [](double) { return 0.0; };
  EXPECT_FALSE(BuildNightChart(rig.plan, check, 0, options)->zoneNote);
  EXPECT_EQ(NightChartSvg(*rig.Chart()).find("zone-note"), std::string::npos);
}

TEST(NightChart, NamesAreEscapedForXml) {
  Rig rig;
  rig.Put("<Pelican> & \"co\"", core::kObsCoordinates, Jd(2026, 1, 1, 20), 1, 20.85, 44.3);
  const std::string svg = NightChartSvg(*rig.Chart());
  EXPECT_EQ(svg.find("<Pelican>"), std::string::npos);
  EXPECT_NE(svg.find("&lt;Pelican&gt; &amp; &quot;co&quot;"), std::string::npos);
}

TEST(NightChart, HitTestFindsTheCurveUnderThePoint) {
  Rig rig;
  SmallPlan(rig);
  const NightChart c = *rig.Chart();
  const ChartTarget& m42 = c.targets.front();
  // Halfway between two samples of M 42 near its highest, a little off the curve.
  const std::size_t k = m42.curve.size() / 2;
  const double jd = (m42.curve[k].jdUtc + m42.curve[k + 1].jdUtc) / 2;
  const double x = c.X(jd);
  const double y = c.Y((m42.curve[k].altDeg + m42.curve[k + 1].altDeg) / 2) + 2;
  const std::optional<ChartHit> hit = HitTest(c, x, y);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->name, "M 42");
  EXPECT_EQ(hit->row, 0);
  Sky sky({40, 0, 0});
  const Horizontal truth = sky.At(hit->at.jdUtc).Observe({5.5881, -5.3911});
  EXPECT_NEAR(hit->at.altDeg, truth.altDeg, 0.1);
  EXPECT_NEAR(hit->at.azDeg, truth.azDeg, 0.2);
  EXPECT_EQ(HitText(*hit, rig.time), "M 42 at " + LocalHm(rig.time, hit->at.jdUtc) + ": altitude " +
                                         std::to_string(std::lround(hit->at.altDeg)) +
                                         "\xC2\xB0, azimuth " +
                                         std::to_string(std::lround(hit->at.azDeg)) + "\xC2\xB0");

  // Far from every curve, or where a target is below the horizon: nothing.
  EXPECT_FALSE(HitTest(c, c.frame.left + 2, c.frame.top + 2));
  ASSERT_LT(m42.curve.back().altDeg, 0);  // set before dawn
  EXPECT_FALSE(HitTest(c, c.X(m42.curve.back().jdUtc), c.frame.bottom));
}

}  // namespace
}  // namespace korvo::sky
