// One plan entry: defaults, image sets and their text forms, the capacity of 20, calibration
// frames.

#include "planner/core/observation.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "planner/profile/settings.h"
#include "platform/automation/automation_error.h"

namespace korvo::core {
namespace {

// A new entry has no sets and a repeat count of 1, so IntSpanHrs is 1 × 0 = 0.
TEST(Observation, StartsEmpty) {
  profile::ObservatorySettings settings;
  Observation obs(settings);
  EXPECT_EQ(obs.FilterSetCount(), 0);
  EXPECT_EQ(obs.RepeatCount(), 1);
  EXPECT_EQ(obs.IntSpanHrs(), 0);
  EXPECT_EQ(obs.ChillTemp, -20);
  EXPECT_EQ(obs.ImageDir, "");
  EXPECT_EQ(obs.ObsType, 0);
  EXPECT_FALSE(obs.IsCalType());
  // Unused slots read as a fresh slot.
  EXPECT_EQ(obs.Filter(19), "");
  // The arrays start value-initialised, so an unused slot's exposure 0.0 prints as "0", and its
  // binning and count print as "0".
  EXPECT_EQ(obs.Exposure(19), "0");
  EXPECT_EQ(obs.Binning(19), "0");
  EXPECT_EQ(obs.Count(19), "0");
}

TEST(Observation, ImageSetsReadBackAsText) {
  profile::ObservatorySettings settings;
  Observation obs(settings);
  obs.AddFilterSet("Red", 120, 2, 3);
  obs.AddFilterSet("Lum", 0.5, 1, 12);
  // An empty filter name is still accepted and takes slot 2.
  obs.AddFilterSet("", 0.1, 4, 1);
  ASSERT_EQ(obs.FilterSetCount(), 3);
  EXPECT_EQ(obs.Filter(0), "Red");
  EXPECT_EQ(obs.Exposure(0), "120");
  EXPECT_EQ(obs.Binning(0), "2");
  EXPECT_EQ(obs.Count(0), "3");
  EXPECT_EQ(obs.Exposure(1), "0.5");
  EXPECT_EQ(obs.Count(1), "12");
  // 0.1 is not exact as a double, but "0.1" is the shortest text that reads back as the same
  // value.
  EXPECT_EQ(obs.Exposure(2), "0.1") << "shortest text of the double";
  EXPECT_EQ(obs.FilterAt(0), "Red");
  EXPECT_EQ(obs.ExposureAt(1), 0.5);
  EXPECT_EQ(obs.BinningAt(2), 4);
  EXPECT_EQ(obs.CountAt(1), 12);
}

TEST(Observation, IndexOutsideTheTwentySlotsIsASubscriptError) {
  profile::ObservatorySettings settings;
  Observation obs(settings);
  // -1 and 20 sit just outside 0..19, and 32767 is far beyond; every text and raw accessor must
  // throw for each of them.
  for (int index : {-1, 20, 32767}) {
    SCOPED_TRACE(index);
    EXPECT_THROW(obs.Filter(index), std::out_of_range);
    EXPECT_THROW(obs.Exposure(index), std::out_of_range);
    EXPECT_THROW(obs.Binning(index), std::out_of_range);
    EXPECT_THROW(obs.Count(index), std::out_of_range);
    EXPECT_THROW(obs.FilterAt(index), std::out_of_range);
    EXPECT_THROW(obs.ExposureAt(index), std::out_of_range);
    EXPECT_THROW(obs.BinningAt(index), std::out_of_range);
    EXPECT_THROW(obs.CountAt(index), std::out_of_range);
  }
}

TEST(Observation, TwentyFirstImageSetFailsAndChangesNothing) {
  profile::ObservatorySettings settings;
  Observation obs(settings);
  // The exposures 10 to 29 fill slots 0 to 19, so slot 19 holds 29, which the check below relies
  // on.
  for (int i = 0; i < kMaxFilterSets; ++i) obs.AddFilterSet("V", 10 + i, 1, 1);
  const double span = obs.TimeSpanHrs();
  try {
    obs.AddFilterSet("B", 999, 1, 1);
    FAIL() << "the 21st image set was accepted";
  } catch (const AutomationError& e) {
    // The error carries the kObjectError code, the application title as its source, and the
    // capacity message.
    EXPECT_EQ(e.Code(), static_cast<std::int32_t>(0x80040000u));
    EXPECT_EQ(e.Source(), "Korvo Planner");
    EXPECT_EQ(e.Description(), "Exceeded FilterSet capacity");
  }
  EXPECT_EQ(obs.FilterSetCount(), 20);
  // The span is the same because the throw happens before any write or recompute.
  EXPECT_EQ(obs.TimeSpanHrs(), span);
  EXPECT_EQ(obs.Exposure(19), "29");
}

TEST(Observation, ClearForgetsTheSetsButNotTheSlots) {
  profile::ObservatorySettings settings;
  Observation reused(settings);
  for (int i = 0; i < 5; ++i) reused.AddFilterSet("Ha", 600, 2, 4);
  reused.SetRepeatCount(4);

  // Clear resets the index, the span and the repeat count, but not the slot arrays.
  reused.Clear();
  EXPECT_EQ(reused.FilterSetCount(), 0);
  EXPECT_EQ(reused.TimeSpanHrs(), 0);
  EXPECT_EQ(reused.RepeatCount(), 1);
  // Slot 4 still reads "Ha", because the old contents stay in place until a later add overwrites
  // them.
  EXPECT_EQ(reused.Filter(4), "Ha") << "the slots keep their old contents";

  Observation fresh(settings);
  // Both entries get the same three sets; because the reused slots are overwritten, the spans must
  // match exactly.
  for (Observation* obs : {&reused, &fresh}) {
    obs->AddFilterSet("R", 60, 1, 2);
    obs->AddFilterSet("G", 60, 1, 2);
    obs->AddFilterSet("B", 90, 2, 2);
  }
  EXPECT_EQ(reused.FilterSetCount(), 3);
  EXPECT_EQ(reused.TimeSpanHrs(), fresh.TimeSpanHrs());
}

TEST(Observation, CalibrationFramesLiveInSlotZero) {
  profile::ObservatorySettings settings;
  struct Case {
    double exposure;
    std::int32_t kind;
  };
  // Exposure 0 gives bias frames, while any nonzero exposure, even 0.001, gives darks.
  for (const Case& c : {Case{0, kObsBias}, Case{0.001, kObsDark}, Case{60, kObsDark}}) {
    SCOPED_TRACE(c.exposure);
    Observation obs(settings);
    obs.name = "Dark (10x60sec@bin1)";
    obs.SetCalFrames(c.exposure, 2, 10);
    EXPECT_EQ(obs.ObsType, c.kind);
    EXPECT_TRUE(obs.IsCalType());
    // SetCalFrames leaves lastSetIndex_ at -1, so the values are read straight from slot 0 while
    // the count stays 0.
    EXPECT_EQ(obs.FilterSetCount(), 0) << "LastSetIndex is not changed";
    EXPECT_EQ(obs.ExposureAt(0), c.exposure);
    EXPECT_EQ(obs.Binning(0), "2");
    EXPECT_EQ(obs.Count(0), "10");
    // The filter in slot 0 and the entry name stay as they were.
    EXPECT_EQ(obs.Filter(0), "");
    EXPECT_EQ(obs.name, "Dark (10x60sec@bin1)");
  }
}

}  // namespace
}  // namespace korvo::core
