// The observing plan, byte for byte against golden files (Windows-1252, CR LF).

#include "planner/files/plan_writer.h"

#include <gtest/gtest.h>

#include "planner/files/tests/fixture.h"
#include "planner/files/text_pieces.h"

namespace korvo::files::testing {
namespace {

using core::kObsCoordinates;
using core::kObsDeepSky;
using core::kObsMajorPlanet;

class PlanWriterTest : public PlanFixture {
 protected:
  std::string Render(std::string_view comments = "", const FlatReference& flats = {}) {
    return RenderPlan(plan, comments, flats, context).Bytes;
  }
};

TEST_F(PlanWriterTest, TimingDisabledKeepsEverythingButTheTimes) {
  plan.LocationName = "Backyard";
  plan.Latitude = 40.446111;
  plan.Longitude = -79.982222;
  plan.m_dtDomeOpenTime = core::MakeDate(2026, 12, 5, 18, 30, 0);  // no wait without timing
  plan.DuskFlats = true;
  plan.Shutdown = true;
  Add(kObsDeepSky, "NGC 2024", LocalJD(20), {{"", 30, 2, 5}});
  core::Observation& m42 = Add(kObsCoordinates, "M 42 (Orion)", LocalJD(21), {{"", 45.5, 1, 2}});
  m42.RA = 5.588139;
  m42.Dec = -5.391111;
  m42.ImageDir = "Orion/M42";
  m42.Dithering = true;
  // The comments dialog on this platform gives LF line ends; the file still gets CR LF.
  EXPECT_BYTES(Golden("timing_disabled.txt"), Render("First light\nNew camera"));
}

class WaitLineTest : public PlanWriterTest, public ::testing::WithParamInterface<bool> {};

TEST_P(WaitLineTest, WaitLinesCarryUtcWithTheLocalTimeInTheComment) {
  settings.DisableTiming = false;
  settings.ReusablePlans = GetParam();
  plan.m_dtDomeOpenTime = core::MakeDate(2026, 12, 5, 18, 30, 0);
  plan.m_dtChillTime = core::MakeDate(2026, 12, 5, 18, 15, 0);
  plan.m_iChillTemp = -25;
  Add(kObsDeepSky, "M 1", LocalJD(20), {{"", 60, 1, 3}});
  Add(kObsMajorPlanet, "Jupiter", LocalJD(21, 0, 6), {{"", 10, 2, 1}}).OrbitalTracking = true;
  AddCal(0, 1, 5, "Bias (5@bin1)", LocalJD(22, 0, 6));  // calibration frames wait too
  const RenderedPlan rendered = RenderPlan(plan, "", {}, context);
  EXPECT_BYTES(Golden(GetParam() ? "wait_reusable.txt" : "wait_dated.txt"), rendered.Bytes);
  EXPECT_TRUE(rendered.FarFuture);  // Jupiter starts 28 hours from now
}

INSTANTIATE_TEST_SUITE_P(ReusablePlans, WaitLineTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "On" : "Off"; });

TEST_F(PlanWriterTest, InternalGuiderStartsForAnExposureLongerOnlyInDoublePrecision) {
  // 30.000000001 s is 30 s as a single, yet longer than MaxUnguided as a double: the internal
  // guider starts (30 s), so the total time and the "after" target's wait move with it.
  settings.DisableTiming = false;
  settings.InternalGuider = true;
  settings.MaxUnguided = 30;
  settings.GuiderStartTime = 30;
  core::Observation& first =
      Add(kObsCoordinates, "Guided", LocalJD(20), {{"L", 30.000000001, 1, 1}});
  first.RA = 1;
  first.Dec = 2;
  Add(kObsCoordinates, "After", LocalJD(20) + plan.TotalTimeSpan(0) / 24, {{"L", 10, 1, 1}});
  EXPECT_BYTES(Golden("internal_guider_double.txt"), Render());
}

TEST_F(PlanWriterTest, FarFutureOnlyForTargetsMoreThanADayAheadWithTiming) {
  settings.DisableTiming = false;
  Add(kObsDeepSky, "M 1", LocalJD(20), {{"", 60, 1, 3}});
  EXPECT_FALSE(RenderPlan(plan, "", {}, context).FarFuture);
  AddCal(60, 1, 10, "Dark (10x60sec@bin1)", LocalJD(18, 0, 7));  // calibration does not count
  EXPECT_FALSE(RenderPlan(plan, "", {}, context).FarFuture);
  settings.DisableTiming = true;
  Add(kObsDeepSky, "M 2", LocalJD(20, 0, 8), {{"", 60, 1, 3}});
  EXPECT_FALSE(RenderPlan(plan, "", {}, context).FarFuture);
}

TEST_F(PlanWriterTest, CompactFormatPutsAllImageSetsOnOneTarget) {
  settings.HasFilters = true;
  Add(kObsDeepSky, "M 51", LocalJD(20), {{"L", 60, 1, 3}, {"R", 120, 2, 2}});
  EXPECT_BYTES(Golden("compact_lr.txt"), Render());
}

TEST_F(PlanWriterTest, ExpandedFormatAutofocusesOnEveryFilterChangeAcrossTargets) {
  settings.HasFilters = true;
  settings.AFBetweenFilters = true;
  Add(kObsDeepSky, "M 51", LocalJD(20), {{"L", 60, 1, 3}, {"R", 120, 2, 2}});
  // R was the last filter of M 51, so M 101 starts without a focus run; its repeats do not.
  Add(kObsDeepSky, "M 101", LocalJD(21), {{"R", 30, 1, 1}, {"G", 30, 1, 1}}, 2);
  EXPECT_BYTES(Golden("expanded_lr.txt"), Render());
}

TEST_F(PlanWriterTest, AutofocusAtStartStandsInForTheFirstTargetsOwn) {
  settings.AFAtPlanStart = true;
  settings.AFBeforeTarget = true;
  settings.AFPeriodic = true;
  settings.AFInterval = 45;
  Add(kObsDeepSky, "M 1", LocalJD(20), {{"", 60, 1, 1}});
  Add(kObsDeepSky, "M 2", LocalJD(21), {{"", 60, 1, 1}});
  EXPECT_BYTES(Golden("autofocus_start_and_before.txt"), Render());
}

TEST_F(PlanWriterTest, FocusAtPlanStartCoversTheFirstFilterOnly) {
  settings.HasFilters = true;
  settings.AFBetweenFilters = true;
  settings.AFAtPlanStart = true;
  Add(kObsDeepSky, "M 51", LocalJD(20), {{"L", 60, 1, 1}, {"R", 60, 1, 1}});
  const std::string bytes = Render();
  EXPECT_NE(bytes.find("#repeat 1\r\n#filter L\r\n"), std::string::npos);
  EXPECT_NE(bytes.find("#repeat 1\r\n#autofocus    ; Per-filter autofocus\r\n#filter R\r\n"),
            std::string::npos);
}

TEST_F(PlanWriterTest, CalibrationEntriesGetTheirFramesAndNothingElse) {
  AddCal(60, 1, 10, "Dark (10x60sec@bin1)", LocalJD(20)).ImageDir = "/data/darks";
  AddCal(0, 2, 5, "Bias (5@bin2)", LocalJD(21));
  EXPECT_BYTES(Golden("dark_and_bias.txt"), Render());
}

TEST_F(PlanWriterTest, TargetLinesByKind) {
  struct Case {
    std::int32_t kind;
    const char* name;
    const char* line;
  } cases[] = {
      {core::kObsMinorPlanet, "(433) Eros", "MP (433) Eros"},
      {core::kObsDeepSky, "NGC 1234 (Galaxy)", "NGC 1234 (Galaxy)"},
      {core::kObsCurrentPosition, "Here [now]", "#manual Here now"},
      {core::kObsMajorPlanet, "Saturn", "Saturn"},
      {core::kObsCoordinates, "a/b:c", "a-b-c\t00:00:00.00\t00 00' 00.0\""},
  };
  for (const Case& c : cases) {
    plan.Clear();
    Add(c.kind, c.name, LocalJD(20), {{"", 60, 1, 1}});
    EXPECT_NE(Render().find("#binning 1\r\n" + std::string(c.line) + "\r\n"), std::string::npos)
        << c.name;
  }
}

TEST_F(PlanWriterTest, RotatorAngleHasOneDecimal) {
  settings.HasRotator = true;
  Add(kObsDeepSky, "M 51", LocalJD(20), {{"", 60, 1, 1}}).PA = 90.25;
  EXPECT_NE(Render().find("#binning 1\r\n#posang 90.3\r\nM 51\r\n"), std::string::npos);
  settings.AFBetweenFilters = true;
  EXPECT_NE(Render().find("#repeat 1\r\n#posang 90.3\r\nM 51\r\n"), std::string::npos);
}

TEST_F(PlanWriterTest, FoldersWithARootAreMarkedNotPortable) {
  struct Case {
    const char* dir;
    bool warned;
  } cases[] = {{"/home/obs/images", true},       {"C:\\Images\\M51", true}, {"d:/images", true},
               {"\\\\server\\share\\img", true}, {"M51/2026", false},       {"images", false},
               {"\\Images\\M51", false}};
  for (const Case& c : cases) {
    plan.Clear();
    Add(kObsDeepSky, "M 51", LocalJD(20), {{"", 60, 1, 1}}).ImageDir = c.dir;
    const std::string dirLine = "#dir " + std::string(c.dir) + "    ; Images forced";
    const std::string warned = "; WARNING: Folder path is not portable.\r\n" + dirLine;
    const std::string bytes = Render();
    EXPECT_NE(bytes.find(dirLine), std::string::npos) << c.dir;
    EXPECT_EQ(bytes.find(warned) != std::string::npos, c.warned) << c.dir;
  }
}

TEST_F(PlanWriterTest, NamesAndCommentsCannotStartLinesOfTheirOwn) {
  Add(kObsDeepSky, "M 1\r\n#shutdown", LocalJD(20), {{"", 60, 1, 1}});
  const std::string bytes = Render("one\rtwo\r\n#shutdown");
  EXPECT_EQ(bytes.find("\r\n#shutdown"), std::string::npos);
  EXPECT_NE(bytes.find(";           one\r\n;           two\r\n;           #shutdown\r\n"),
            std::string::npos);
  EXPECT_NE(bytes.find("\r\nM 1  #shutdown\r\n"), std::string::npos);
}

TEST_F(PlanWriterTest, TextIsWindows1252) {
  Add(kObsDeepSky, "Œil du Cygne ✓", LocalJD(20), {{"", 60, 1, 1}});
  EXPECT_NE(Render().find("\r\n\x8C"
                          "il du Cygne ?\r\n"),
            std::string::npos);
}

TEST(PortableFormTest, PathsUnderTheFolderBecomeRelative) {
  struct Case {
    const char* path;
    const char* folder;
    const char* portable;
  } cases[] = {
      {"/home/u/Plans/night.txt", "/home/u/Plans", "night.txt"},
      {"/HOME/U/plans/sub/night.txt", "/home/u/Plans", "sub/night.txt"},
      {"/home/u/Plans/night.txt", "/home/u/Plans/", "night.txt"},
      {"/home/u/Plans2/night.txt", "/home/u/Plans", "/home/u/Plans2/night.txt"},
      {"/home/u/Pl\xC3\xA4ne/night.txt", "/HOME/U/PL\xC3\x84NE", "night.txt"},
      {"/home/u/Plans", "/home/u/Plans", "/home/u/Plans"},
      {"/home/u/Plans/", "/home/u/Plans", "/home/u/Plans/"},
      {"/tmp/night.txt", "", "/tmp/night.txt"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PortableForm(c.path, c.folder), c.portable) << c.path << " in " << c.folder;
  }
}

TEST(RtmlNameTest, RtmlAnywhereInTheNameInAnyCase) {
  EXPECT_TRUE(IsRtmlName("/p/a.rtml.txt"));
  EXPECT_TRUE(IsRtmlName("/p/NIGHT.RTML"));
  EXPECT_FALSE(IsRtmlName("/p/night.txt"));
  EXPECT_FALSE(IsRtmlName("/p/rtml/night.txt"));
}

}  // namespace
}  // namespace korvo::files::testing
