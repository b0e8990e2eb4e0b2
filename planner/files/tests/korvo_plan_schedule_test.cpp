// korvo-plan's scheduled night as a user runs it: targets without a "start" are placed in the
// night by the planner, the rest keep their starts, and what finds no place is told.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "planner/files/tests/korvo_plan_rig.h"
#include "platform/text/text.h"

namespace korvo::files::testing {
namespace {

namespace fs = std::filesystem;

// Fixture that runs korvo-plan on a JSON description and reads back the names of the targets in
// the plan it wrote, with a profile of two filters, R and L, and planner time kept as the
// observatory's local time at UTC-7.
class KorvoPlanScheduleTest : public KorvoPlanRig {
 protected:
  KorvoPlanScheduleTest()
      : KorvoPlanRig("korvo_plan_schedule_", {{"HasFilters", "True"},
                                              {"Filter0", "R"},
                                              {"Filter1", "L"},
                                              {"DisableTiming", "False"},
                                              {"ReusablePlans", "False"},
                                              {"UseObsLocalTime", "True"},
                                              {"ObsTimeFromUTC", "-7"},
                                              {"SlewRate", "2"}}) {}

  // Writes the description as in.json in the test's folder and passes it after `args`, so with the
  // default args the plan lands in root/plan.txt; returns korvo-plan's exit status.
  int Run(const std::string& json, const std::string& args = "-o plan.txt") {
    std::ofstream(root / "in.json") << json;
    return Shell(args, "in.json");
  }

  /// The plan's targets in the order written.
  std::vector<std::string> Targets() const {
    std::vector<std::string> names;
    const std::string plan = text::ReadFileBytes(root / "plan.txt");
    // Each target block opens with this marker; the name runs from its end to the next " ===", so
    // "; === Target M 42 ===" gives "M 42".
    const std::string mark = "; === Target ";
    // Restarting the search at at + 1 finds every marker once, in file order; if no " ==="
    // follows, find returns npos and substr simply takes the rest of the file.
    for (std::size_t at = plan.find(mark); at != std::string::npos; at = plan.find(mark, at + 1)) {
      const std::size_t from = at + mark.size();
      names.push_back(plan.substr(from, plan.find(" ===", from) - from));
    }
    return names;
  }
};

// Kitt Peak, the night of 18 December 2026 (planner time is the observatory's, UTC-7).
constexpr const char* kNight = R"({
  "now": "2026-12-18 16:00:00",
  "site": {"latitude": 31.958, "longitude": -111.6, "elevation": 2096},
  "schedule": {"night": "2026-12-18"},
  "targets": [
    {"kind": "dark", "exposure": 300, "count": 10},
    {"kind": "coordinates", "name": "M 81", "ra": "09:55:33.2", "dec": "69 03 55",
     "imageSets": [{"filter": "L", "exposure": 300, "count": 24}]},
    {"kind": "coordinates", "name": "Fixed M 45", "ra": "03:47:24", "dec": "24 07 00",
     "start": "2026-12-18 21:00:00", "imageSets": [{"filter": "L", "exposure": 60, "count": 10}]},
    {"kind": "coordinates", "name": "M 42", "ra": "05:35:17.3", "dec": "-05 23 28",
     "priority": 1, "minAltitude": 30,
     "imageSets": [{"filter": "L", "exposure": 300, "count": 12}]},
    {"kind": "coordinates", "name": "NGC 2237", "ra": "06:30:54", "dec": "05 02 48",
     "darkness": "nautical", "imageSets": [{"filter": "R", "exposure": 600, "count": 6}]},
    {"kind": "coordinates", "name": "Omega Centauri", "ra": "13:26:47.3", "dec": "-47 28 46",
     "minAltitude": 30, "imageSets": [{"filter": "L", "exposure": 60, "count": 10}]},
    {"kind": "minor planet", "name": "Ceres", "imageSets": [{"filter": "L"}]}
  ]
})";

TEST_F(KorvoPlanScheduleTest, PlacesTheTargetsWithoutAStartAndTellsWhatFoundNoPlace) {
  // --check also runs the sky check after the save, so any warning from it would show up in
  // stderrText below.
  ASSERT_EQ(Run(kNight, "-o plan.txt --check"), 0) << stderrText;
  const std::vector<std::string> targets = Targets();
  // Seven entries go in, five come out: the dark plus four placed light targets, while Omega
  // Centauri and Ceres are only reported on standard error.
  ASSERT_EQ(targets.size(), 5u) << text::ReadFileBytes(root / "plan.txt");
  // The dark comes first in the description, yet it is expected at the end of the plan.
  EXPECT_EQ(targets.back(), "Dark (10x300sec@bin1)") << "darks follow the last light target";
  for (const char* placed : {"M 81", "Fixed M 45", "M 42", "NGC 2237"}) {
    EXPECT_NE(std::find(targets.begin(), targets.end(), placed), targets.end()) << placed;
  }
  const std::string plan = text::ReadFileBytes(root / "plan.txt");
  // Fixed M 45 gave "start": "2026-12-18 21:00:00", so its time shows unchanged in the plan.
  EXPECT_NE(plan.find("(21:00:00 local)"), std::string::npos) << "a start given is kept";
  // An exact match: exactly the two not-placed lines and nothing else; the degree sign is written
  // as its UTF-8 bytes C2 B0.
  EXPECT_EQ(stderrText,
            "korvo-plan: not placed: Omega Centauri: never above 30\xC2\xB0 in astronomical "
            "darkness\n"
            "korvo-plan: not placed: Ceres: its position is not known here (resolved at the "
            "observatory): give it a \"start\"\n")
      << "and the sky check finds nothing to warn about";

  // --strict: the same plan is written, and the unplaced give exit status 3.
  fs::remove(root / "plan.txt");
  // The plan is removed first, so Targets() below reads only what the --strict run wrote.
  EXPECT_EQ(Run(kNight, "-o plan.txt --strict"), 3) << stderrText;
  // The same targets in the same order as in the run without --strict.
  EXPECT_EQ(Targets(), targets);
}

// Each case is a description that must fail with exit status 1, a message naming the faulty field,
// and no plan.txt.
TEST_F(KorvoPlanScheduleTest, RefusesWhatDoesNotRead) {
  const std::string site = R"("site": {"latitude": 31.958, "longitude": -111.6}, )";
  // The target is left without its closing brace so that each case can add one more field and then
  // close it; its RA and Dec are decimal numbers.
  const std::string target =
      R"({"kind": "coordinates", "name": "M 42", "ra": 5.6, "dec": -5.4, "imageSets": [{"filter": "L"}])";
  // The cases cover a priority outside 1 to 5, a darkness other than astronomical or nautical, a
  // priority without a schedule, a schedule without its night, a night not written as YYYY-MM-DD,
  // a schedule without a site, and a priority on a bias entry.
  struct Case {
    std::string json;
    std::string told;
  } cases[] = {
      {"{" + site + R"("schedule": {"night": "2026-12-18"}, "targets": [)" + target +
           R"(, "priority": 0}]})",
       "\"priority\": 0 is too small; it must be from 1 to 5"},
      {"{" + site + R"("schedule": {"night": "2026-12-18"}, "targets": [)" + target +
           R"(, "darkness": "civil"}]})",
       "\"darkness\": \"civil\" is not \"astronomical\" or \"nautical\""},
      {"{" + site + R"("targets": [)" + target + R"(, "priority": 2}]})",
       "\"priority\" and \"darkness\" belong to a scheduled night"},
      {"{" + site + R"("schedule": {"darkness": "nautical"}, "targets": []})",
       "\"schedule\": needs the \"night\""},
      {"{" + site + R"("schedule": {"night": "18.12.2026"}, "targets": []})",
       "\"18.12.2026\" is not a date like 2026-12-18"},
      {R"({"schedule": {"night": "2026-12-18"}, "targets": [)" + target + "}]}",
       "\"schedule\" needs the observatory's site"},
      {"{" + site + R"("schedule": {"night": "2026-12-18"}, "targets": [{"kind": "bias",
           "priority": 1}]})",
       "\"priority\": does not apply to dark and bias entries"},
  };
  for (const Case& c : cases) {
    // Tags every failure below with the description that caused it, since the cases share their
    // checks.
    SCOPED_TRACE(c.json);
    EXPECT_EQ(Run(c.json), 1);
    EXPECT_NE(stderrText.find(c.told), std::string::npos) << stderrText;
    // No case may write plan.txt; if one did, the file would stay, and every later case would fail
    // here too.
    EXPECT_FALSE(fs::exists(root / "plan.txt"));
  }
}

}  // namespace
}  // namespace korvo::files::testing
