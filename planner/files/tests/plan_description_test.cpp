// The JSON description in process: the start-time rules of the dialogs and the texts that read.

#include "planner/files/cli/plan_description.h"

#include <gtest/gtest.h>

#include "planner/files/tests/fixture.h"
#include "planner/profile/config.h"

namespace korvo::files::testing {
namespace {

using cli::BuildPlan;
using cli::DescriptionError;
using cli::ParsePlanDescription;

class PlanDescriptionTest : public PlanFixture {
 protected:
  PlanDescriptionTest() {
    settings.DisableTiming = false;
    settings.HasFilters = true;
  }
  /// The planner-local start of the only target after building `json`.
  double StartOf(const std::string& json) {
    plan.Clear();
    EXPECT_TRUE(BuildPlan(ParsePlanDescription(json), plan, config));
    return time.JDToLocal(plan.At(0).StartJD);
  }
  static std::string Target(const std::string& start) {
    return R"({"targets": [{"kind": "deep sky", "name": "M 1", "start": ")" + start +
           R"(", "imageSets": [{"filter": "L"}]}]})";
  }
  profile::Config config{std::filesystem::path(::testing::TempDir()) / "unused-profile.xml",
                         prompter};
};

TEST_F(PlanDescriptionTest, StartTimes) {
  // Now is 05-Dec-2026 17:00 at the observatory.
  struct Case {
    const char* start;
    double local;
  } cases[] = {
      {"2026-12-05 20:00:00", core::MakeDate(2026, 12, 5, 20, 0, 0)},
      {"2026-12-05T20:00", core::MakeDate(2026, 12, 5, 20, 0, 0)},
      {"20:00", core::MakeDate(2026, 12, 5, 20, 0, 0)},
      {"16:45", core::MakeDate(2026, 12, 5, 16, 45, 0)},           // 15 minutes ago is still today
      {"01:30", core::MakeDate(2026, 12, 6, 1, 30, 0)},            // after midnight: tomorrow
      {"after previous", core::MakeDate(2026, 12, 5, 17, 10, 0)},  // the first: now + 10 min
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(StartOf(Target(c.start)), c.local, 1e-6) << c.start;
  }
}

TEST_F(PlanDescriptionTest, TextsThatDoNotRead) {
  const char* starts[] = {"2026-02-30 20:00", "2026-12-05 24:00",    "20", "8:00",
                          "tonight",          "2026-12-05 20:00:00Z"};
  for (const char* start : starts) {
    EXPECT_THROW(ParsePlanDescription(Target(start)), DescriptionError) << start;
  }
  for (const char* bad : {R"("ra": 24, "dec": 0)", R"("ra": 1, "dec": 91)",
                          R"("ra": "1.2.3", "dec": 0)", R"("ra": true, "dec": 0)"}) {
    EXPECT_THROW(ParsePlanDescription(R"({"targets": [{"kind": "coordinates", "name": "X", )" +
                                      std::string(bad) + "}]})"),
                 DescriptionError)
        << bad;
  }
}

TEST_F(PlanDescriptionTest, SexagesimalAndDecimalCoordinatesAgree) {
  const auto d = ParsePlanDescription(
      R"({"targets": [{"kind": "coordinates", "name": "A", "ra": "05 30 00", "dec": "-05:30"},
                      {"kind": "coordinates", "name": "B", "ra": 5.5, "dec": -5.5}]})");
  EXPECT_DOUBLE_EQ(*d.Targets[0].RA, *d.Targets[1].RA);
  EXPECT_DOUBLE_EQ(*d.Targets[0].Dec, *d.Targets[1].Dec);
}

}  // namespace
}  // namespace korvo::files::testing
