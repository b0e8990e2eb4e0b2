// The sky report's CSV: its columns, a row's figures, quoting, and a plan without a site.

#include "planner/sky/report.h"

#include <gtest/gtest.h>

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

std::vector<std::string> Lines(const std::string& csv) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < csv.size()) {
    const std::size_t end = csv.find("\r\n", at);
    EXPECT_NE(end, std::string::npos) << "every line ends in CR LF";
    if (end == std::string::npos) break;
    out.push_back(csv.substr(at, end - at));
    at = end + 2;
  }
  return out;
}

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> out(1);
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
      out.back() += '"';
      ++i;
    } else if (c == '"') {
      quoted = !quoted;
    } else if (c == ',' && !quoted) {
      out.emplace_back();
    } else {
      out.back() += c;
    }
  }
  return out;
}

profile::ObservatorySettings Sited() {
  profile::ObservatorySettings s = PlainSettings();
  s.ObsLatitude = 40;
  s.ObsLongitude = 0;
  return s;
}

TEST(SkyReportCsv, ColumnsAndOneRowPerEntry) {
  PlanRig rig(Sited());
  auto star = rig.Entry("Star, \"the\" one", Jd(2026, 1, 2, 12), 1);  // at noon: below, in daylight
  star->RA = 18;
  star->Dec = -60;
  ASSERT_TRUE(rig.plan.AddObservation(std::move(star), false));
  ASSERT_TRUE(rig.plan.AddObservation(
      rig.Entry("Ceres", Jd(2026, 1, 2, 14), 1, core::kObsMinorPlanet), false));
  const SkyCheck check = CheckPlan(rig.plan, rig.settings, std::nullopt, {});
  const std::vector<std::string> lines = Lines(SkyReportCsv(check, rig.time));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0],
            "Row,Name,Start,End,RA,Dec,AltStart (refracted),AltMiddle (refracted),AltEnd "
            "(refracted),AltLowest (refracted),AltLimit,SunHighest (unrefracted),SunLimit,"
            "MoonClosest,MoonLit,MoonLimit,Warnings,Note");

  const std::vector<std::string> star1 = Fields(lines[1]);
  ASSERT_EQ(star1.size(), SkyReportColumns().size());
  EXPECT_EQ(star1[0], "1");
  EXPECT_EQ(star1[1], "Star, \"the\" one");
  EXPECT_EQ(star1[2], "2026-01-02 12:00:00");
  EXPECT_EQ(star1[3], "2026-01-02 13:00:00");
  EXPECT_EQ(star1[4], "18.00000");
  EXPECT_EQ(star1[5], "-60.0000");
  for (int i : {6, 7, 8, 9, 11}) {
    EXPECT_NE(star1[i].find('.'), std::string::npos) << i << ": " << star1[i];
    EXPECT_EQ(star1[i].find(','), std::string::npos);
  }
  EXPECT_EQ(star1[9].front(), '-') << "lowest altitude, below the horizon";
  EXPECT_EQ(star1[10], "10");
  EXPECT_EQ(star1[12], "-12");
  EXPECT_EQ(star1[15], "30");
  EXPECT_EQ(star1[16], "below-limit twilight");
  EXPECT_EQ(star1[17], "");

  const std::vector<std::string> ceres = Fields(lines[2]);
  ASSERT_EQ(ceres.size(), SkyReportColumns().size());
  EXPECT_EQ(ceres[1], "Ceres");
  for (int i = 4; i <= 9; ++i) EXPECT_EQ(ceres[i], "") << i;
  EXPECT_EQ(ceres[16], "");
  EXPECT_EQ(ceres[17], "resolved at the observatory");
}

TEST(SkyReportCsv, WithTimingDisabledTheSlotFiguresStayEmpty) {
  profile::ObservatorySettings s = Sited();
  s.DisableTiming = true;
  PlanRig rig(s);
  auto star = rig.Entry("Orion", Jd(2026, 1, 2, 12), 1);  // a start the check ignores
  star->RA = 5.5;
  star->Dec = 0;
  ASSERT_TRUE(rig.plan.AddObservation(std::move(star), false));
  const SkyCheck check = CheckPlan(rig.plan, rig.settings, std::nullopt, {});
  const std::vector<std::string> lines = Lines(SkyReportCsv(check, rig.time));
  ASSERT_EQ(lines.size(), 2u);
  const std::vector<std::string> f = Fields(lines[1]);
  EXPECT_EQ(f[4], "5.50000");
  for (int i : {6, 7, 8, 9, 11, 13, 14}) EXPECT_EQ(f[i], "") << i;
  EXPECT_EQ(f[10], "10");
  EXPECT_EQ(f[16], "") << "Orion rises above 10 degrees tonight";
}

TEST(SkyReportCsv, WithoutASiteRowsKeepTheirTimesOnly) {
  PlanRig rig(PlainSettings());
  ASSERT_TRUE(rig.plan.AddObservation(rig.Entry("Star", Jd(2026, 1, 2, 22), 1), false));
  const SkyCheck check = CheckPlan(rig.plan, rig.settings, std::nullopt, {});
  const std::vector<std::string> lines = Lines(SkyReportCsv(check, rig.time));
  ASSERT_EQ(lines.size(), 2u);
  const std::vector<std::string> f = Fields(lines[1]);
  EXPECT_EQ(f[2], "2026-01-02 22:00:00");
  for (int i = 4; i <= 16; ++i) EXPECT_EQ(f[i], "") << i;
  EXPECT_EQ(f[17], "no site");
}

}  // namespace
}  // namespace korvo::sky
