// The auto-flat plan: combinations, their order, and the file against golden files.

#include "planner/files/flat_writer.h"

#include <gtest/gtest.h>

#include "planner/files/tests/fixture.h"

namespace korvo::files::testing {
namespace {

using core::kObsDeepSky;

class FlatWriterTest : public PlanFixture {
 protected:
  FlatWriterTest() {
    settings.HasFilters = true;
    settings.Filter = {"R", "G", "B", "L"};  // dusk order
    settings.DefFlatCount = 4;
    settings.ReusablePlans = false;
  }
  RenderedFlatPlan Render() { return RenderFlatPlan(plan, "/plans/night.txt", context); }
};

TEST_F(FlatWriterTest, FlatsFollowBinningThenTheProfilesFilterOrder) {
  Add(kObsDeepSky, "M 51", LocalJD(20),
      {{"L", 60, 1, 3}, {"R", 60, 1, 1}, {"G", 60, 1, 1}, {"B", 60, 1, 1}});
  // "l" is the same filter as "L"; L at binning 2 is a new combination.
  Add(kObsDeepSky, "M 101", LocalJD(21), {{"l", 60, 1, 1}, {"L", 60, 2, 1}});
  EXPECT_BYTES(Golden("flat_rgbl.txt"), Render().Bytes);
}

TEST_F(FlatWriterTest, EachRotatorAngleGetsItsOwnFlats) {
  settings.HasRotator = true;
  Add(kObsDeepSky, "M 51", LocalJD(20), {{"L", 60, 1, 3}}).PA = 0;
  Add(kObsDeepSky, "M 101", LocalJD(21), {{"L", 60, 1, 3}}).PA = 90;
  EXPECT_BYTES(Golden("flat_rotator.txt"), Render().Bytes);
}

TEST_F(FlatWriterTest, WithoutFiltersOnlyBinningAndAngleCount) {
  settings.HasFilters = false;
  Add(kObsDeepSky, "M 51", LocalJD(20), {{"L", 60, 2, 3}, {"R", 60, 1, 1}});
  Add(kObsDeepSky, "M 101", LocalJD(21), {{"G", 60, 2, 1}});
  EXPECT_BYTES(Golden("flat_no_filters.txt"), Render().Bytes);
}

TEST_F(FlatWriterTest, CombinationsKorvoCannotTakeAreLeftOutAndNotCounted) {
  // Binning 9 and a filter the profile does not know, and a calibration entry, give no flats.
  Add(kObsDeepSky, "M 51", LocalJD(20), {{"L", 60, 9, 1}, {"Ha", 60, 1, 1}, {"R", 60, 1, 1}});
  AddCal(60, 1, 10, "Dark (10x60sec@bin1)", LocalJD(21));
  const RenderedFlatPlan flat = Render();
  ASSERT_EQ(flat.Combinations.size(), 1u);
  EXPECT_EQ(flat.Combinations[0].Filter, "R");
  EXPECT_NE(flat.Bytes.find("; Flats:    4\r\n"), std::string::npos);
}

TEST_F(FlatWriterTest, AFilterListedTwiceInTheProfileGivesItsFlatsOnce) {
  settings.Filter = {"L", "R", "l"};
  Add(kObsDeepSky, "M 51", LocalJD(20), {{"L", 60, 1, 1}});
  EXPECT_EQ(Render().Combinations.size(), 1u);
}

TEST_F(FlatWriterTest, FilterNamesFoldWindows1252LettersToo) {
  // "\xC3\xA9" and "\xC3\x89" are e-acute in small and capital: one filter, the profile's own.
  settings.Filter = {"L", "\xC3\x89toile"};
  Add(kObsDeepSky, "M 51", LocalJD(20), {{"\xC3\xA9toile", 60, 1, 1}, {"\xC3\x89TOILE", 60, 1, 1}});
  const RenderedFlatPlan flat = Render();
  ASSERT_EQ(flat.Combinations.size(), 1u);
  EXPECT_EQ(flat.Combinations[0].Filter, "\xC3\xA9toile");  // the target's own spelling
}

TEST(FbpTest, IsEqualIgnoresCaseAndWithoutFiltersTheName) {
  const FBP fbp{"Ha", 2, 45.0f};
  EXPECT_TRUE(fbp.IsEqual("HA", 2, 45.0f, true));
  EXPECT_FALSE(fbp.IsEqual("OIII", 2, 45.0f, true));
  EXPECT_TRUE(fbp.IsEqual("OIII", 2, 45.0f, false));
  EXPECT_FALSE(fbp.IsEqual("Ha", 1, 45.0f, true));
  EXPECT_FALSE(fbp.IsEqual("Ha", 2, 45.5f, true));
}

// The collection holds 101 combinations; a row may only begin while fewer than 100 are taken.
class FlatLimitTest : public FlatWriterTest {
 protected:
  FlatLimitTest() { settings.HasRotator = true; }
  /// A target whose image sets are binnings 1..sets of filter L at angle `pa`.
  void AddTarget(int index, int sets, double pa) {
    std::vector<ImageSet> imageSets;
    for (int b = 1; b <= sets; ++b) imageSets.push_back({"L", 1, static_cast<std::int16_t>(b), 1});
    Add(kObsDeepSky, "T" + std::to_string(index), LocalJD(18, index), imageSets).PA = pa;
  }
};

TEST_F(FlatLimitTest, LimitsOfTheCollection) {
  struct Case {
    const char* what;
    std::vector<int> setsPerTarget;  // each target at its own angle
    bool tooMany;
  } cases[] = {
      {"99 then 2 more: 101 fit", {20, 20, 20, 20, 19, 2}, false},
      {"99 then 3 more: past 101", {20, 20, 20, 20, 19, 3}, true},
      {"100 taken: the next row is refused even with nothing new", {20, 20, 20, 20, 20, 0}, true},
  };
  for (const Case& c : cases) {
    plan.Clear();
    int i = 0;
    for (int sets : c.setsPerTarget) {
      // The last target repeats the first angle when it has nothing new to add.
      AddTarget(i, sets, sets == 0 ? 0 : i);
      ++i;
    }
    EXPECT_EQ(Render().TooMany, c.tooMany) << c.what;
  }
}

}  // namespace
}  // namespace korvo::files::testing
