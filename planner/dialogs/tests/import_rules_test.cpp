#include "planner/dialogs/import_rules.h"

#include <gtest/gtest.h>

#include "planner/dialogs/start_time.h"
#include "planner/dialogs/target_rules.h"
#include "planner/time/datetime.h"

namespace korvo::dialogs {
namespace {

const double kEarliest = core::MakeDate(2026, 12, 12, 22, 0, 0);
constexpr double kSecond = 1.0 / 86400;

TEST(ImportStart, ChangeRuleEnablesImportOnlyAfterTheEarliestStart) {
  struct Case {
    ImportFormat format;
    double start;
    bool disableTiming;
    bool visible, enabled;
  };
  const Case cases[] = {
      {ImportFormat::Mosaic, kEarliest + kSecond, false, true, true},
      {ImportFormat::Mosaic, kEarliest, false, true, false},
      // Timing off hides the picker; only the lists import whatever it holds.
      {ImportFormat::Mosaic, kEarliest - 1, true, false, false},
      {ImportFormat::SkyTools, kEarliest - 1, true, false, true},
      {ImportFormat::SkyData, kEarliest - kSecond, false, true, false},
      {ImportFormat::SkyData, kEarliest - kSecond, true, false, true},
  };
  for (const Case& c : cases) {
    const ImportStartControls got = ImportChangeRule(c.format, c.start, kEarliest, c.disableTiming);
    EXPECT_EQ(got.StartVisible, c.visible) << static_cast<int>(c.format) << " " << c.start;
    EXPECT_EQ(got.ImportEnabled, c.enabled) << static_cast<int>(c.format) << " " << c.start;
  }
  EXPECT_FALSE(StartCheckSkipped(ImportFormat::Mosaic, true));
  EXPECT_TRUE(StartCheckSkipped(ImportFormat::SkyData, true));
  EXPECT_FALSE(StartCheckSkipped(ImportFormat::SkyTools, false));
}

TEST(ImportStart, LeavingTheBoxMeasuresFromTheEarliestStartWithoutAllowance) {
  // 01:00 chosen when the earliest start is 22:00 is 01:00 of the next day.
  LeaveResult r = LeaveRule(core::MakeDate(2026, 12, 12, 1, 0, 0), kEarliest, 0);
  EXPECT_DOUBLE_EQ(r.Value, core::MakeDate(2026, 12, 13, 1, 0, 0));
  EXPECT_FALSE(r.TooEarly);
  // One second before it is too early (the target dialog would allow 30 minutes).
  r = LeaveRule(kEarliest - kSecond, kEarliest, 0);
  EXPECT_TRUE(r.TooEarly);
  EXPECT_DOUBLE_EQ(r.Value, kEarliest - kSecond);
  EXPECT_FALSE(LeaveRule(kEarliest, kEarliest, 0).TooEarly);
}

TEST(ImportFieldsTest, PaWithARotatorThenTheMinimumAltitude) {
  struct Case {
    ImportFormat format;
    const char* pa;
    const char* minAlt;
    bool rotator;
    const char* error;
    double wantPa, wantMinAlt;
  };
  const Case cases[] = {
      {ImportFormat::Mosaic, "359.9", "90", true, "", 359.9, 90},
      {ImportFormat::Mosaic, "360", "45", true, kBadMosaicPA, 0, 0},
      {ImportFormat::Mosaic, "-1", "45", true, kBadMosaicPA, 0, 0},
      {ImportFormat::Mosaic, "n/a", "45", true, kBadMosaicPA, 0, 0},
      // The PA is checked first.
      {ImportFormat::Mosaic, "x", "x", true, kBadMosaicPA, 0, 0},
      {ImportFormat::Mosaic, "n/a", "45", false, "", 0, 45},
      {ImportFormat::Mosaic, "n/a", "90.5", false, kBadMinAlt, 0, 0},
      {ImportFormat::SkyTools, "", "12.5", true, "", 0, 12.5},
      {ImportFormat::SkyData, "", "forty", true, kBadMinAlt, 0, 0},
      {ImportFormat::SkyData, "", "-0.1", false, kBadMinAlt, 0, 0},
  };
  for (const Case& c : cases) {
    const ImportFieldsRead got = ReadImportFields(c.format, c.pa, c.minAlt, c.rotator);
    EXPECT_EQ(got.Error, c.error) << c.pa << " " << c.minAlt;
    if (*c.error != '\0') continue;
    ASSERT_TRUE(got.Fields) << c.pa << " " << c.minAlt;
    EXPECT_DOUBLE_EQ(got.Fields->PA, c.wantPa);
    EXPECT_DOUBLE_EQ(got.Fields->MinAlt, c.wantMinAlt);
  }
}

}  // namespace
}  // namespace korvo::dialogs
