// The automation object over a real plan with a scripted prompter and a fake main window.

#include "planner/automation/planner.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <string>

#include "planner/core/tests/plan_rig.h"
#include "planner/profile/config.h"
#include "planner/profile/prefs_ranges.h"
#include "planner/profile/settings.h"
#include "platform/automation/automation_error.h"
#include "platform/text/number.h"

namespace korvo::automation {
namespace {

namespace fs = std::filesystem;
using core::testing::kHour;
using core::testing::kT0;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

struct FakeWindow : WindowHost {
  void Show() override { ++shows; }
  bool Unload() override {
    ++unloads;
    return unloadAnswer;
  }
  bool ModalDialogOpen() const override { return modal; }
  int shows = 0, unloads = 0;
  bool unloadAnswer = true;
  bool modal = false;
};

/// A coordinates entry of its own name and start, one an hour.
std::unique_ptr<core::Observation> Entry(int i, const profile::ObservatorySettings& settings) {
  auto obs = std::make_unique<core::Observation>(settings);
  obs->ObsType = core::kObsCoordinates;
  obs->name = "T" + std::to_string(i);
  obs->StartJD = kT0 + i * kHour;
  return obs;
}

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class PlannerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "korvo-planner-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    config_ = std::make_unique<profile::Config>(dir_ / "ActiveProfile.xml", rig_.prompter);
  }
  void TearDown() override { fs::remove_all(dir_); }

  Planner Make(StartMode mode) {
    return Planner(rig_.plan, rig_.settings, *config_, window_, mode);
  }

  static void ExpectError(const std::function<void()>& call, std::int32_t code,
                          const std::string& description) {
    try {
      call();
      ADD_FAILURE() << "no error, expected " << description;
    } catch (const AutomationError& e) {
      EXPECT_EQ(e.Code(), code);
      EXPECT_EQ(e.Source(), "Korvo Planner");
      EXPECT_EQ(e.Description(), description);
    }
  }

  core::testing::PlanRig rig_;
  FakeWindow window_;
  fs::path dir_;
  std::unique_ptr<profile::Config> config_;
};

TEST_F(PlannerTest, EmptyPlanAndStrictTime) {
  Planner planner = Make(StartMode::User);
  EXPECT_EQ(planner.TargetCount(), 0);
  EXPECT_EQ(planner.LastChangedTarget(), -1);
  rig_.settings.DisableTiming = false;
  EXPECT_TRUE(planner.StrictTime());
  rig_.settings.DisableTiming = true;
  EXPECT_FALSE(planner.StrictTime());
}

TEST_F(PlannerTest, AddObjectAddsACoordinatesTargetAndMarksItOnce) {
  Planner planner = Make(StartMode::User);
  rig_.settings.HasRotator = true;
  planner.AddObject("  M 31 ", 0.712, 41.27, kT0 + 2 * kHour, 45, 20);
  planner.AddObject("early", 1.5, -5, kT0, 10, 0);
  ASSERT_EQ(planner.TargetCount(), 2);

  const core::Plan& plan = rig_.plan;
  const core::Observation& m31 = plan.At(1);
  EXPECT_EQ(m31.ObsType, core::kObsCoordinates);
  EXPECT_EQ(m31.name, "M 31");
  EXPECT_DOUBLE_EQ(m31.RA, 0.712);
  EXPECT_DOUBLE_EQ(m31.Dec, 41.27);
  EXPECT_DOUBLE_EQ(m31.StartJD, kT0 + 2 * kHour);
  EXPECT_DOUBLE_EQ(m31.PA, 45);
  EXPECT_DOUBLE_EQ(m31.MinAlt, 20);
  EXPECT_EQ(m31.FilterSetCount(), 0) << "the user adds image sets in the main window";
  EXPECT_EQ(plan.SelectedRow(), 0) << "the add selects the new row";

  EXPECT_EQ(planner.name(0), "early");
  EXPECT_EQ(planner.name(1), "M 31");
  EXPECT_DOUBLE_EQ(planner.StartJD(1), kT0 + 2 * kHour);
  EXPECT_DOUBLE_EQ(planner.ImagingTime(1), plan.TotalTimeSpan(1));
  EXPECT_GT(planner.ImagingTime(1), 0) << "the slew from the first target";

  EXPECT_EQ(planner.PeekLastChangedTarget(), 0) << "the earlier start went to row 0";
  EXPECT_EQ(planner.PeekLastChangedTarget(), 0) << "a look does not reset the mark";
  EXPECT_EQ(planner.LastChangedTarget(), 0);
  EXPECT_EQ(planner.LastChangedTarget(), -1);
  EXPECT_EQ(rig_.rotatorQuestions, 0);
}

TEST_F(PlannerTest, AddObjectFollowsTimingDitherAndRotatorSettings) {
  struct Case {
    const char* what;
    bool disableTiming, dither, rotator;
    double pa;
    double minAlt, pa_after;
    bool dithering;
    int questions;
  } const cases[] = {
      {"timing off: MinAlt 0", true, false, false, 30, 0, 0, false, 0},
      {"timing on: MinAlt kept", false, false, false, 30, 35, 0, false, 0},
      {"default dither", true, true, false, 30, 0, 0, true, 0},
      {"no angle, rotator: asked", true, false, true, 999, 0, 123, false, 1},
      {"angle given, rotator", true, false, true, 77, 0, 77, false, 0},
      {"no rotator: PA 0", true, false, false, 999, 0, 0, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    rig_.plan.Clear();
    rig_.rotatorQuestions = 0;
    rig_.rotatorAnswer = 123;
    rig_.settings.DisableTiming = c.disableTiming;
    rig_.settings.DefImageDither = c.dither;
    rig_.settings.HasRotator = c.rotator;
    Planner planner = Make(StartMode::User);
    planner.AddObject("T", 3, 10, kT0, c.pa, 35);
    ASSERT_EQ(planner.TargetCount(), 1);
    const core::Plan& plan = rig_.plan;
    EXPECT_DOUBLE_EQ(plan.At(0).MinAlt, c.minAlt);
    EXPECT_DOUBLE_EQ(plan.At(0).PA, c.pa_after);
    EXPECT_EQ(plan.At(0).Dithering, c.dithering);
    EXPECT_EQ(rig_.rotatorQuestions, c.questions);
  }
}

TEST_F(PlannerTest, OverlapIsRefusedOnScreenAndSilentlyForTheClient) {
  Planner planner = Make(StartMode::User);
  rig_.settings.AFBeforeTarget = true;  // a target without image sets still takes its focus run
  planner.AddObject("A", 1, 10, kT0, 0, 0);
  ASSERT_EQ(planner.PeekLastChangedTarget(), 0);
  rig_.prompter.said.clear();
  EXPECT_NO_THROW(planner.AddObject("B", 2, 10, kT0, 0, 0));
  EXPECT_EQ(planner.TargetCount(), 1);
  EXPECT_EQ(planner.LastChangedTarget(), -1) << "the refusal took the earlier add's mark";
  ASSERT_FALSE(rig_.prompter.said.empty()) << "the refusal is shown on the planner's screen";
}

TEST_F(PlannerTest, IndexOutsideTheListIsTheListControlsError) {
  Planner planner = Make(StartMode::User);
  planner.AddObject("A", 1, 10, kT0, 0, 0);
  planner.AddObject("B", 1, 10, kT0 + 5 * kHour, 0, 0);
  for (const std::int16_t index : {std::int16_t{-1}, std::int16_t{2}, std::int16_t{5},
                                   std::numeric_limits<std::int16_t>::min()}) {
    SCOPED_TRACE(index);
    ExpectError([&] { planner.name(index); }, kIndexOutOfBounds, "Index out of bounds");
    ExpectError([&] { planner.StartJD(index); }, kIndexOutOfBounds, "Index out of bounds");
    ExpectError([&] { planner.ImagingTime(index); }, kIndexOutOfBounds, "Index out of bounds");
  }
  EXPECT_EQ(kIndexOutOfBounds, static_cast<std::int32_t>(0x800A8B10u));
  EXPECT_EQ(planner.TargetCount(), 2);
  EXPECT_EQ(planner.LastChangedTarget(), 1) << "the errors changed nothing";
}

TEST_F(PlannerTest, NonFiniteNumbersAreRefusedBeforeTheHandOver) {
  Planner planner = Make(StartMode::User);
  const double ok[5] = {1, 10, kT0, 0, 0};
  const char* const names[5] = {"RA", "Dec", "StartJD", "PA", "MinAlt"};
  for (int arg = 0; arg < 5; ++arg) {
    for (const double bad : {kNaN, kInf, -kInf}) {
      double v[5];
      std::copy(std::begin(ok), std::end(ok), v);
      v[arg] = bad;
      ExpectError([&] { planner.AddObject("T", v[0], v[1], v[2], v[3], v[4]); }, kObjectError,
                  std::string(names[arg]) + " is not a finite number");
    }
  }
  // A start the list could not show as a date (0, a modified Julian date) is refused too.
  for (const double jd : {0.0, 61000.5, 6e6}) {
    ExpectError([&] { planner.AddObject("T", 1, 10, jd, 0, 0); }, kObjectError,
                "StartJD is not a Julian date of the years 100 to 9999");
  }
  EXPECT_EQ(planner.TargetCount(), 0);
  EXPECT_TRUE(rig_.prompter.said.empty()) << "nothing reached the plan";

  rig_.plan.Longitude = 5;
  rig_.plan.Latitude = 6;
  rig_.settings.ObsTimeFromUTC = 2;
  ExpectError([&] { planner.SetLongitude(kNaN); }, kObjectError,
              "Longitude is not a finite number");
  ExpectError([&] { planner.SetLatitude(-kInf); }, kObjectError, "Latitude is not a finite number");
  ExpectError([&] { planner.SetObsTimeFromUTC(kInf); }, kObjectError,
              "ObsTimeFromUTC is not a finite number");
  ExpectError([&] { planner.SetObsTimeFromUTC(1e300); }, kObjectError,
              "ObsTimeFromUTC (1e+300) is outside -12 to " +
                  text::ShortestDecimal(profile::PrefsFieldRange("txtUTCOffset")->second) +
                  " hours");
  EXPECT_EQ(rig_.plan.Longitude, 5);
  EXPECT_EQ(rig_.plan.Latitude, 6);
  EXPECT_EQ(rig_.settings.ObsTimeFromUTC, 2.0f);
}

TEST_F(PlannerTest, AddObjectRefusesWhatTheTargetDialogRefuses) {
  Planner planner = Make(StartMode::User);
  struct Case {
    std::string name;
    double ra, dec, minAlt;
    const char* error;  ///< nullptr: accepted
  } const cases[] = {
      {"", 1, 10, 0, "name is empty"},
      {" \t ", 1, 10, 0, "name is empty"},
      {std::string(1001, 'x'), 1, 10, 0, "name is longer than 1000 characters"},
      {"T", -0.01, 10, 0, "RA (-0.01) is outside 0 to 24 hours"},
      {"T", 24.5, 10, 0, "RA (24.5) is outside 0 to 24 hours"},
      {"T", 1, 90.5, 0, "Dec (90.5) is outside -90 to 90 degrees"},
      {"T", 1, -91, 0, "Dec (-91) is outside -90 to 90 degrees"},
      {"T", 1, 10, -1, "MinAlt (-1) is outside 0 to 90 degrees"},
      {"T", 1, 10, 90.5, "MinAlt (90.5) is outside 0 to 90 degrees"},
      // The limits themselves, and a name of 1000 characters of two bytes each.
      {"ends", 0, -90, 0, nullptr},
      {"ends", 24, 90, 90, nullptr},
      {[] {
         std::string s;
         for (int i = 0; i < 1000; ++i) s += "\xC3\xA9";
         return s;
       }(),
       1, 10, 0, nullptr},
  };
  double start = kT0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.substr(0, 20) + " " + std::to_string(c.ra));
    const int before = planner.TargetCount();
    if (c.error != nullptr) {
      ExpectError([&] { planner.AddObject(c.name, c.ra, c.dec, start, 999, c.minAlt); },
                  kObjectError, c.error);
      EXPECT_EQ(planner.TargetCount(), before);
    } else {
      EXPECT_NO_THROW(planner.AddObject(c.name, c.ra, c.dec, start, 999, c.minAlt));
      EXPECT_EQ(planner.TargetCount(), before + 1);
    }
    start += 3 * kHour;
  }
}

TEST_F(PlannerTest, LocationAndUtcOffsetTakeWhatThePreferencesTake) {
  Planner planner = Make(StartMode::User);
  struct Case {
    const char* what;
    const char* control;
    std::function<void(double)> set;
    std::function<double()> get;
  } const cases[] = {
      {"Latitude", "txtObsLatitude", [&](double v) { planner.SetLatitude(v); },
       [&] { return rig_.plan.Latitude; }},
      {"Longitude", "txtObsLongitude", [&](double v) { planner.SetLongitude(v); },
       [&] { return rig_.plan.Longitude; }},
      {"ObsTimeFromUTC", "txtUTCOffset", [&](double v) { planner.SetObsTimeFromUTC(v); },
       [&] { return static_cast<double>(rig_.settings.ObsTimeFromUTC); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto range = profile::PrefsFieldRange(c.control);
    ASSERT_TRUE(range.has_value());
    c.set(range->first);
    EXPECT_EQ(c.get(), range->first);
    c.set(range->second);
    EXPECT_EQ(c.get(), range->second);
    const std::string unit = std::string(c.what) == "ObsTimeFromUTC" ? " hours" : " degrees";
    for (const double bad : {range->first - 0.5, range->second + 0.5}) {
      ExpectError([&] { c.set(bad); }, kObjectError,
                  std::string(c.what) + " (" + text::ShortestDecimal(bad) + ") is outside " +
                      text::ShortestDecimal(range->first) + " to " +
                      text::ShortestDecimal(range->second) + unit);
      EXPECT_EQ(c.get(), range->second) << "a refusal changes nothing";
    }
  }
}

TEST_F(PlannerTest, AddObjectStopsAtTheLastRowTheInterfaceCanCount) {
  rig_.settings.DisableTiming = true;  // no start checks: the rows go in fast
  Planner planner = Make(StartMode::User);
  for (int i = 0; i < 32767; ++i) rig_.plan.AddObservation(Entry(i, rig_.settings), false);
  ASSERT_EQ(planner.TargetCount(), 32767);
  ExpectError([&] { planner.AddObject("one more", 1, 10, kT0, 999, 0); }, kObjectError,
              "the plan is full: TargetCount cannot pass 32767");
  EXPECT_EQ(planner.TargetCount(), 32767);
}

TEST_F(PlannerTest, LocationGoesToThePlan) {
  Planner planner = Make(StartMode::User);
  planner.SetLongitude(-105.25);
  planner.SetLatitude(40.5);
  planner.SetLocationName("Mesa Ridge");
  EXPECT_EQ(rig_.plan.Longitude, -105.25);
  EXPECT_EQ(rig_.plan.Latitude, 40.5);
  EXPECT_EQ(rig_.plan.LocationName, "Mesa Ridge");
}

TEST_F(PlannerTest, ObsTimeFromUtcIsInMemoryOnlyUntilTheNextLoad) {
  config_->WriteProfile("Tessary", "UseObsLocalTime", "True");
  config_->WriteProfile("Tessary", "ObsTimeFromUTC", "2");
  config_->FlushProfile();
  const std::string before = ReadAll(config_->ProfilePath());

  Planner planner = Make(StartMode::Automation);
  planner.CallFrom(":1.1");  // loads the settings from the profile
  ASSERT_TRUE(rig_.settings.UseObsLocalTime);
  ASSERT_EQ(rig_.settings.ObsTimeFromUTC, 2.0f);

  planner.SetObsTimeFromUTC(-7);
  EXPECT_EQ(rig_.settings.ObsTimeFromUTC, -7.0f);
  const double utc = core::Win32Time::JDToDate(kT0);
  EXPECT_NEAR(rig_.time.UtcToLocal(utc), utc - 7.0 / 24, 1e-9);
  EXPECT_NEAR(rig_.time.NowObsLocal(), rig_.time.NowUtc() - 7.0 / 24, 1e-9);
  planner.SetObsTimeFromUTC(5.3);
  EXPECT_EQ(rig_.settings.ObsTimeFromUTC, 5.3f) << "single precision";
  EXPECT_EQ(ReadAll(config_->ProfilePath()), before) << "the profile is not written";

  rig_.settings = profile::LoadSettings(*config_);
  EXPECT_EQ(rig_.settings.ObsTimeFromUTC, 2.0f) << "a load replaces it like any setting";
}

TEST_F(PlannerTest, UserStartClientsNeverShowOrUnload) {
  Planner planner = Make(StartMode::User);
  EXPECT_FALSE(planner.EndsWhenIdle());
  rig_.settings.ObsName = "kept";
  planner.CallFrom(":1.5");
  planner.CallFrom(":1.6");
  EXPECT_EQ(planner.ClientCount(), 2u);
  EXPECT_EQ(planner.ClientLeft(":1.5"), Lifetime::Serving);
  EXPECT_EQ(planner.ClientLeft(":1.6"), Lifetime::Serving);
  EXPECT_EQ(window_.shows, 0);
  EXPECT_EQ(window_.unloads, 0);
  EXPECT_EQ(rig_.settings.ObsName, "kept") << "the settings were not reloaded";
}

TEST_F(PlannerTest, AutomationStartShowsForTheFirstCallAndUnloadsAfterTheLastClient) {
  config_->WriteProfile("Tessary", "ObsName", "From Profile");
  Planner planner = Make(StartMode::Automation);
  EXPECT_TRUE(planner.EndsWhenIdle());
  EXPECT_EQ(planner.ClientLeft(":1.9"), Lifetime::Serving) << "a stranger leaving changes nothing";

  planner.CallFrom(":1.1");
  EXPECT_FALSE(planner.EndsWhenIdle());
  EXPECT_EQ(window_.shows, 1);
  EXPECT_EQ(rig_.settings.ObsName, "From Profile");
  planner.CallFrom(":1.1");
  planner.CallFrom(":1.2");
  EXPECT_EQ(window_.shows, 1) << "later calls and clients change nothing";

  EXPECT_EQ(planner.ClientLeft(":1.1"), Lifetime::Serving);
  EXPECT_EQ(window_.unloads, 0);
  EXPECT_EQ(planner.ClientLeft(":1.2"), Lifetime::Ended);
  EXPECT_EQ(window_.unloads, 1);
}

TEST_F(PlannerTest, AClientThatLeftIsNeverCountedAgain) {
  // The bus may tell of a departure before the call it sent without waiting for the answer.
  Planner planner = Make(StartMode::Automation);
  EXPECT_EQ(planner.ClientLeft(":1.7"), Lifetime::Serving);
  planner.CallFrom(":1.7");
  EXPECT_EQ(window_.shows, 1) << "its call still runs";
  EXPECT_EQ(planner.ClientCount(), 0u);
  EXPECT_EQ(planner.CallDone(":1.7"), Lifetime::Ended) << "and it was the last client";
  EXPECT_EQ(window_.unloads, 1);

  // Another client stays: the departed one's late call does not make it a second one.
  FakeWindow second;
  Planner again(rig_.plan, rig_.settings, *config_, second, StartMode::Automation);
  again.CallFrom(":1.1");
  EXPECT_EQ(again.ClientLeft(":1.2"), Lifetime::Serving);
  again.CallFrom(":1.2");
  EXPECT_EQ(again.CallDone(":1.2"), Lifetime::Serving);
  EXPECT_EQ(again.ClientCount(), 1u);
  EXPECT_EQ(again.ClientLeft(":1.1"), Lifetime::Ended);
  EXPECT_EQ(second.unloads, 1);
}

TEST_F(PlannerTest, ExitQuestionAnsweredNoKeepsTheWindowForTheUser) {
  Planner planner = Make(StartMode::Automation);
  planner.CallFrom(":1.1");
  window_.unloadAnswer = false;
  EXPECT_EQ(planner.ClientLeft(":1.1"), Lifetime::Serving);
  EXPECT_EQ(window_.unloads, 1);
  planner.CallFrom(":1.3");
  EXPECT_EQ(planner.ClientLeft(":1.3"), Lifetime::Serving);
  EXPECT_EQ(window_.unloads, 1) << "the window is the user's now";
  EXPECT_EQ(window_.shows, 1);
}

TEST_F(PlannerTest, AnOpenModalDialogIsWaitedFor) {
  Planner planner = Make(StartMode::Automation);
  planner.CallFrom(":1.1");
  window_.modal = true;
  EXPECT_EQ(planner.ClientLeft(":1.1"), Lifetime::WaitingForDialog);
  EXPECT_EQ(planner.RetryUnload(), Lifetime::WaitingForDialog);
  EXPECT_EQ(window_.unloads, 0);
  window_.modal = false;
  EXPECT_EQ(planner.RetryUnload(), Lifetime::Ended);
  EXPECT_EQ(window_.unloads, 1);

  // A client that comes while the dialog is open cancels the unload.
  FakeWindow second;
  Planner again(rig_.plan, rig_.settings, *config_, second, StartMode::Automation);
  again.CallFrom(":1.1");
  second.modal = true;
  EXPECT_EQ(again.ClientLeft(":1.1"), Lifetime::WaitingForDialog);
  again.CallFrom(":1.4");
  second.modal = false;
  EXPECT_EQ(again.RetryUnload(), Lifetime::Serving);
  EXPECT_EQ(second.unloads, 0);
}

}  // namespace
}  // namespace korvo::automation
