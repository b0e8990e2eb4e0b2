// The timing model: image-set and calibration time, the span of a list row, the admission check
// and the push-out of later entries.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "planner/core/observation.h"
#include "planner/core/plan.h"
#include "planner/core/tests/plan_rig.h"
#include "planner/core/timing.h"
#include "planner/profile/settings.h"

namespace korvo::core {
namespace {

using testing::kHour;
using testing::kMinute;
using testing::kT0;
using testing::PlanRig;

// --- image-set time -------------------------------------------------------------------------

/// Pointing update 60 s, external guider starting in 30 s and settling in 15 s, exposures over
/// 30 s guided, 45 s downloads at binning 1, no filter wheel.
profile::ObservatorySettings GuidedProfile() {
  profile::ObservatorySettings s;
  s.PointingUpdateTime = 60;
  s.HasFilters = false;
  s.InternalGuider = false;
  s.MaxUnguided = 30;
  s.GuiderStartTime = 30;
  s.GuiderSettleTime = 15;
  s.Bin1Time = 45;
  s.Bin2Time = 25;
  s.Bin3Time = 15;
  s.Bin4Time = 10;
  s.FilterSwitchTime = 10;
  s.AutoFocusTime = 120;
  return s;
}

struct Set {
  double exposure;
  std::int16_t bin;
  std::int16_t count;
};

struct ImageSetCase {
  const char* what;
  std::function<void(profile::ObservatorySettings&)> tune;
  std::vector<Set> sets;
  double seconds;
};

TEST(ImageSetTime, FollowsTheOverheadRules) {
  auto none = [](profile::ObservatorySettings&) {};
  auto internal = [](profile::ObservatorySettings& s) { s.InternalGuider = true; };
  auto filters = [](profile::ObservatorySettings& s) { s.HasFilters = true; };
  auto focusBetween = [](profile::ObservatorySettings& s) {
    s.HasFilters = true;
    s.AFBetweenFilters = true;
  };
  auto focusNoWheel = [](profile::ObservatorySettings& s) { s.AFBetweenFilters = true; };

  const ImageSetCase cases[] = {
      // 60 + 30 + 3x15 + 360 + 135
      {"guided 3 x 120 s", none, {{120, 1, 3}}, 630},
      // 60 + (30 + 2x15) + 360 + 135: the internal guider restarts for the set
      {"internal guider", internal, {{120, 1, 3}}, 615},
      // the short set of a guided entry still settles: + 2x15 + 20 + 90
      {"guided entry, short second set", none, {{120, 1, 3}, {10, 1, 2}}, 770},
      {"internal guider, short second set", internal, {{120, 1, 3}, {10, 1, 2}}, 725},
      {"unguided entry never settles", none, {{10, 1, 3}}, 60 + 30 + 135},
      {"exposure equal to MaxUnguided is unguided", none, {{30, 1, 1}}, 60 + 30 + 45},
      {"longer only in double precision is unguided",
       none,
       {{30.000000001, 1, 1}},
       60 + 30.000000001 + 45},
      {"longer at single precision is guided", none, {{30.01, 1, 1}}, 60 + 30 + 15 + 30.01 + 45},
      // The internal guider's per-set test compares in double precision: the set restarts the
      // guider (1 image: no settle) where the single-precision entry test would say unguided.
      {"internal guider, longer only in double precision",
       internal,
       {{30.000000001, 1, 1}},
       60 + 30 + 30.000000001 + 45},
      // a filter switch for every set, the first included
      {"filter wheel", filters, {{10, 1, 2}, {20, 3, 1}}, 60 + (10 + 20 + 90) + (10 + 20 + 15)},
      {"autofocus between filters",
       focusBetween,
       {{10, 1, 2}, {20, 3, 1}},
       60 + 2 * (10 + 120) + (20 + 90) + (20 + 15)},
      {"autofocus between filters without a wheel",
       focusNoWheel,
       {{10, 1, 2}, {20, 3, 1}},
       60 + (20 + 90) + (20 + 15)},
      {"binnings outside 1..4 download like binning 4",
       none,
       {{10, 5, 1}, {10, 0, 1}, {10, 2, 1}, {10, 4, 1}},
       60 + 40 + 10 + 10 + 25 + 10},
  };
  for (const ImageSetCase& c : cases) {
    SCOPED_TRACE(c.what);
    profile::ObservatorySettings settings = GuidedProfile();
    c.tune(settings);
    Observation obs(settings);
    for (const Set& set : c.sets) obs.AddFilterSet("R", set.exposure, set.bin, set.count);
    EXPECT_NEAR(obs.TimeSpanHrs() * 3600, c.seconds, 1e-6);
  }
}

TEST(ImageSetTime, WorkedExampleIsExactlySevenTwentiethsOfAnHour) {
  profile::ObservatorySettings settings = GuidedProfile();
  Observation obs(settings);
  obs.AddFilterSet("", 120, 1, 3);
  EXPECT_DOUBLE_EQ(obs.TimeSpanHrs(), 0.175);
}

TEST(ImageSetTime, RepeatsCountPointingAndGuiderStartOncePerPass) {
  profile::ObservatorySettings settings = GuidedProfile();
  Observation obs(settings);
  obs.AddFilterSet("", 120, 1, 3);
  obs.SetRepeatCount(3);
  EXPECT_DOUBLE_EQ(obs.IntSpanHrs(), 3 * 0.175);
}

TEST(CalibrationTime, IsExposuresAndDownloadsOnly) {
  struct Case {
    double exposure;
    std::int16_t bin;
    std::int16_t count;
    std::int32_t kind;
    double seconds;
  };
  const Case cases[] = {
      {60, 1, 10, kObsDark, 10 * 60 + 10 * 45},
      {0, 2, 5, kObsBias, 5 * 25},
      {0.001, 1, 1, kObsDark, 0.001 + 45},
      {300, 7, 2, kObsDark, 600 + 2 * 10},
  };
  profile::ObservatorySettings settings = GuidedProfile();
  settings.HasFilters = true;
  settings.AFBetweenFilters = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.exposure);
    Observation obs(settings);
    obs.SetCalFrames(c.exposure, c.bin, c.count);
    EXPECT_EQ(obs.ObsType, c.kind);
    EXPECT_NEAR(obs.TimeSpanHrs() * 3600, c.seconds, 1e-9);
  }
}

// --- the span of a list row -----------------------------------------------------------------

TEST(TotalTimeSpan, AddsAutofocusByPolicy) {
  struct Case {
    bool atStart, beforeTarget, betweenFilters;
    int focusRow0, focusRow1;  // autofocus runs counted by TotalTimeSpan
  };
  const Case cases[] = {
      {false, false, false, 0, 0}, {true, false, false, 1, 0}, {false, true, false, 1, 1},
      {true, true, false, 1, 1},   {true, true, true, 0, 0},   {false, true, true, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.atStart << c.beforeTarget << c.betweenFilters);
    profile::ObservatorySettings s = testing::PlainSettings();
    s.HasFilters = true;
    s.AutoFocusTime = 120;
    s.AFAtPlanStart = c.atStart;
    s.AFBeforeTarget = c.beforeTarget;
    s.AFBetweenFilters = c.betweenFilters;
    PlanRig rig(s);
    ASSERT_TRUE(rig.Add("A", kT0));
    ASSERT_TRUE(rig.Add("B", kT0 + 3 * kHour));
    // Both rows sit at RA 0, Dec 0: no slew time, so anything beyond IntSpanHrs is autofocus.
    EXPECT_NEAR(rig.plan.TotalTimeSpan(0) - rig.plan.At(0).IntSpanHrs(), c.focusRow0 * 120 / 3600.,
                1e-12);
    EXPECT_NEAR(rig.plan.TotalTimeSpan(1) - rig.plan.At(1).IntSpanHrs(), c.focusRow1 * 120 / 3600.,
                1e-12);
  }
}

TEST(TotalTimeSpan, SlewsFromTheRowBefore) {
  struct Case {
    const char* what;
    std::int32_t prevKind;
    double prevRa, prevDec;
    std::int32_t kind;
    double ra, dec;
    double slewDeg;
  };
  const Case cases[] = {
      {"coordinates to coordinates", kObsCoordinates, 0, 0, kObsCoordinates, 2, 0, 30},
      {"half the sky", kObsCoordinates, 6, 0, kObsCoordinates, 18, 0, 180},
      {"own kind is not tested: deep sky at 0,0", kObsCoordinates, 0, 45, kObsDeepSky, 0, 0, 45},
      {"after a deep-sky row", kObsDeepSky, 0, 0, kObsCoordinates, 0, 0, 90},
      {"after a minor planet", kObsMinorPlanet, 0, 0, kObsCoordinates, 5, 20, 90},
      {"after the current position", kObsCurrentPosition, 0, 0, kObsCoordinates, 0, 0, 90},
      {"after dark frames", kObsDark, 0, 0, kObsCoordinates, 0, 0, 90},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PlanRig rig;
    auto prev = rig.Entry("P", kT0, 1.0, c.prevKind);
    prev->RA = c.prevRa;
    prev->Dec = c.prevDec;
    auto cur = rig.Entry("C", kT0 + 2 * kHour, 1.0, c.kind);
    cur->RA = c.ra;
    cur->Dec = c.dec;
    ASSERT_TRUE(rig.plan.AddObservation(std::move(prev), false));
    ASSERT_TRUE(rig.plan.AddObservation(std::move(cur), false));
    EXPECT_DOUBLE_EQ(rig.plan.TotalTimeSpan(0), rig.plan.At(0).IntSpanHrs()) << "row 0 never slews";
    EXPECT_NEAR(rig.plan.TotalTimeSpan(1) - rig.plan.At(1).IntSpanHrs(), c.slewDeg / (3 * 3600.),
                1e-9);
  }
}

TEST(TotalTimeSpan, CalibrationRowIsItsOwnSpan) {
  profile::ObservatorySettings s = testing::PlainSettings();
  s.AFBeforeTarget = true;
  PlanRig rig(s);
  ASSERT_TRUE(rig.Add("M 42", kT0, 1.0, kObsDeepSky));
  auto dark = rig.Entry("Dark (2x60sec@bin1)", kT0 + 2 * kHour, 0);
  dark->SetCalFrames(60, 1, 2);
  ASSERT_TRUE(rig.plan.AddObservation(std::move(dark), false));
  EXPECT_DOUBLE_EQ(rig.plan.TotalTimeSpan(1), 240 / 3600.);
}

TEST(TotalTimeSpan, OutsideTheListIsAnIndexError) {
  PlanRig rig;
  ASSERT_TRUE(rig.Add("A", kT0));
  EXPECT_THROW(rig.plan.TotalTimeSpan(1), std::out_of_range);
  EXPECT_THROW(rig.plan.TotalTimeSpan(-1), std::out_of_range);
}

// --- admission ------------------------------------------------------------------------------

struct AdmissionCase {
  const char* what;
  bool disableTiming;
  std::int32_t kind;
  std::string name;
  double start;
  bool accepted;
  std::vector<std::string> said;
};

TEST(CheckObsTimes, RefusesStartsInsideOtherEntries) {
  // A runs kT0..kT0+1h, B kT0+2h..kT0+3h.
  const std::string noSlew = "A \"no slew\" target must be the first in a plan.";
  const AdmissionCase cases[] = {
      {"at the end of A: the end is exclusive", false, kObsCoordinates, "C", kT0 + kHour, true, {}},
      {"at the start of A, another name",
       false,
       kObsCoordinates,
       "C",
       kT0,
       false,
       {"New target C starts before the end of A."}},
      {"inside A",
       false,
       kObsCoordinates,
       "C",
       kT0 + 0.5 * kHour,
       false,
       {"New target C starts before the end of A."}},
      {"inside B",
       false,
       kObsCoordinates,
       "C",
       kT0 + 2.5 * kHour,
       false,
       {"New target C starts before the end of B."}},
      {"after B", false, kObsCoordinates, "C", kT0 + 3 * kHour, true, {}},
      {"before A (its own end is not checked)",
       false,
       kObsCoordinates,
       "C",
       kT0 - 0.5 * kHour,
       true,
       {}},
      {"a duplicate of A",
       false,
       kObsCoordinates,
       "A",
       kT0,
       false,
       {"New target A starts before the end of A."}},
      {"timing disabled: overlaps pass", true, kObsCoordinates, "C", kT0, true, {}},
      {"no slew after another entry",
       false,
       kObsCurrentPosition,
       "C",
       kT0 + 5 * kHour,
       false,
       {noSlew}},
      {"no slew after another entry, timing disabled",
       true,
       kObsCurrentPosition,
       "C",
       kT0 + 5 * kHour,
       false,
       {noSlew}},
      {"no slew at the same start as A", true, kObsCurrentPosition, "C", kT0, false, {noSlew}},
      {"no slew as the earliest entry", true, kObsCurrentPosition, "C", kT0 - kHour, true, {}},
      {"no slew as the earliest entry, timing on",
       false,
       kObsCurrentPosition,
       "C",
       kT0 - 2 * kHour,
       true,
       {}},
  };
  for (const AdmissionCase& c : cases) {
    SCOPED_TRACE(c.what);
    profile::ObservatorySettings s = testing::PlainSettings();
    s.DisableTiming = c.disableTiming;
    PlanRig rig(s);
    ASSERT_TRUE(rig.Add("A", kT0));
    ASSERT_TRUE(rig.Add("B", kT0 + 2 * kHour));
    rig.prompter.said.clear();

    EXPECT_EQ(rig.Add(c.name, c.start, 1.0, c.kind), c.accepted);
    EXPECT_EQ(rig.prompter.Texts(), c.said);
    for (const auto& said : rig.prompter.said) EXPECT_EQ(said.icon, MsgIcon::Exclamation);
    EXPECT_EQ(rig.plan.Count(), c.accepted ? 3 : 2);
  }
}

TEST(CheckObsTimes, TellsAboutStartsInThePastOrVerySoon) {
  struct Case {
    double minutesAhead;
    std::vector<std::string> said;
  };
  const Case cases[] = {
      {-1, {"New target C starts in the past."}},
      {0.4, {"New target C starts in 0 minutes. Hurry!"}},
      {5, {"New target C starts in 5 minutes. Hurry!"}},
      {9.4, {"New target C starts in 9 minutes. Hurry!"}},
      {9.6, {"New target C starts in 10 minutes. Hurry!"}},
      {11, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.minutesAhead);
    PlanRig rig;
    const double start = kT0 + 2 * kHour;
    rig.clock.Set(Win32Time::JDToDate(start - c.minutesAhead * kMinute));
    EXPECT_TRUE(rig.Add("C", start)) << "accepted all the same";
    EXPECT_EQ(rig.prompter.Texts(), c.said);
    for (const auto& said : rig.prompter.said) EXPECT_EQ(said.icon, MsgIcon::Information);
  }

  profile::ObservatorySettings s = testing::PlainSettings();
  s.DisableTiming = true;
  PlanRig untimed(s);
  untimed.clock.Set(Win32Time::JDToDate(kT0 + 1));
  EXPECT_TRUE(untimed.Add("C", kT0));
  EXPECT_TRUE(untimed.prompter.said.empty()) << "no time checks with timing disabled";
}

TEST(CheckObsTimes, AnEditedCopyWithTheSameNameAndStartCountsAsItsRow) {
  PlanRig rig;
  ASSERT_TRUE(rig.Add("Dark", kT0));
  ASSERT_TRUE(rig.Add("B", kT0 + 2 * kHour));
  auto edited = rig.Entry("Dark", kT0);
  edited->SetCalFrames(30, 1, 10);  // a shorter set of darks, checked before it replaces the row
  rig.prompter.said.clear();
  EXPECT_TRUE(rig.plan.CheckObsTimes(*edited));
  EXPECT_TRUE(rig.prompter.said.empty());
}

/// A runs kT0..kT0+1h, B kT0+2h..+3h, C kT0+4h..+5h; A is then edited in place to `hours`.
struct EditRig : PlanRig {
  explicit EditRig(double hours) {
    Add("A", kT0);
    Add("B", kT0 + 2 * kHour);
    Add("C", kT0 + 4 * kHour);
    prompter.said.clear();
    Observation& a = plan.At(0);
    a.Clear();
    a.AddFilterSet("", hours * 3600 - 60, 1, 1);
  }
};

TEST(CheckObsTimes, AsksOnceWhenAnEditedEntryRunsIntoTheNext) {
  EditRig rig(2 + 5.0 / 60);  // now ends 5 minutes into B
  rig.prompter.Answer(true);
  EXPECT_TRUE(rig.plan.CheckObsTimes(rig.plan.At(0)));
  ASSERT_EQ(rig.prompter.said.size(), 1u);
  EXPECT_EQ(rig.prompter.said[0].text,
            "A overlaps the start of the next target B by 00:05:00\r\n"
            "Do you want subsequent targets pushed out in time?");
  EXPECT_TRUE(rig.prompter.said[0].question);

  EditRig past(4.5);  // runs into C as well; a second question would throw
  past.prompter.Answer(true);
  EXPECT_TRUE(past.plan.CheckObsTimes(past.plan.At(0)));
  EXPECT_EQ(past.prompter.Texts(),
            std::vector<std::string>{"A overlaps the start of the next target B by 02:30:00\r\n"
                                     "Do you want subsequent targets pushed out in time?"})
      << "the walk stops after the first later row";

  EditRig refused(2 + 5.0 / 60);
  refused.prompter.Answer(false);
  EXPECT_FALSE(refused.plan.CheckObsTimes(refused.plan.At(0)));

  EditRig touching(2);  // ends exactly when B starts
  EXPECT_TRUE(touching.plan.CheckObsTimes(touching.plan.At(0)));
  EXPECT_TRUE(touching.prompter.said.empty());
}

// --- push-out -------------------------------------------------------------------------------

TEST(PushOutFollowing, ShiftsEveryLaterEntryByTheOverlap) {
  EditRig rig(2 + 5.0 / 60);
  rig.plan.PushOutFollowing(0);
  EXPECT_NEAR(rig.plan.At(1).StartJD, kT0 + 2 * kHour + 5 * kMinute, 1e-8);
  EXPECT_NEAR(rig.plan.At(2).StartJD, kT0 + 4 * kHour + 5 * kMinute, 1e-8);
  EXPECT_NEAR(rig.plan.At(2).StartJD - rig.plan.At(1).StartJD, 2 * kHour, 1e-8)
      << "the gap between later entries stays";
  EXPECT_EQ(rig.plan.SortKey(1), PlanSortKey(rig.plan.At(1).StartJD));
  EXPECT_EQ(rig.plan.StartText(1), "02:05:00");
  EXPECT_EQ(rig.plan.FinishText(1), "03:05:00");
  EXPECT_EQ(rig.plan.LastUpdateTarget(), 0);
}

TEST(PushOutFollowing, NeverPullsEarlier) {
  for (double hours : {0.5, 2.0}) {  // shorter now, or ending exactly at B's start
    SCOPED_TRACE(hours);
    EditRig rig(hours);
    rig.plan.PushOutFollowing(0);
    EXPECT_DOUBLE_EQ(rig.plan.At(1).StartJD, kT0 + 2 * kHour);
    EXPECT_DOUBLE_EQ(rig.plan.At(2).StartJD, kT0 + 4 * kHour);
    EXPECT_EQ(rig.plan.LastUpdateTarget(), 0);
  }
  EditRig last(1);
  last.plan.PushOutFollowing(2);
  EXPECT_EQ(last.plan.LastUpdateTarget(), 2) << "the last row has nothing to push";
}

}  // namespace
}  // namespace korvo::core
