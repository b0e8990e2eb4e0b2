// korvo-plan as a user runs it: a JSON description and a profile in, plan files out.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "planner/files/flat_writer.h"
#include "planner/files/plan_writer.h"
#include "planner/files/tests/fixture.h"
#include "planner/profile/config.h"
#include "planner/time/datetime.h"
#include "planner/time/mod_main.h"
#include "platform/text/sexagesimal.h"

namespace korvo::files::testing {
namespace {

namespace fs = std::filesystem;

class KorvoPlanTest : public ::testing::Test {
 protected:
  KorvoPlanTest() {
    fs::remove_all(root);
    fs::create_directories(plans);
    profile::Config config(profilePath, prompter);
    for (const auto& [name, value] :
         std::vector<std::pair<const char*, const char*>>{{"HasFilters", "True"},
                                                          {"Filter0", "R"},
                                                          {"Filter1", "L"},
                                                          {"EnableFlatPlans", "True"},
                                                          {"DisableTiming", "False"},
                                                          {"ReusablePlans", "False"},
                                                          {"UseObsLocalTime", "True"},
                                                          {"ObsTimeFromUTC", "-7"},
                                                          {"SlewRate", "2"}}) {
      config.WriteProfile("Tessary", name, value);
    }
    config.FlushProfile();
  }
  ~KorvoPlanTest() override { fs::remove_all(root); }

  /// Runs korvo-plan on `json` with `args`; returns its exit status.
  int Run(const std::string& json, const std::string& args = "") {
    std::ofstream(root / "in.json") << json;
    const std::string cmd = "cd '" + root.string() + "' && HOME='" + home.string() +
                            "' XDG_CONFIG_HOME='" + (home / ".config").string() +
                            "' TZ=UTC0 '" KORVO_PLAN_EXE "' --profile '" + profilePath.string() +
                            "' " + args + " in.json >out.txt 2>err.txt";
    const int status = std::system(cmd.c_str());
    stderrText = text::ReadFileBytes(root / "err.txt");
    stdoutText = text::ReadFileBytes(root / "out.txt");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  fs::path root = fs::path(::testing::TempDir()) /
                  ("korvo_plan_" +
                   std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                   "_" + std::to_string(getpid()));
  fs::path home = root / "home";
  fs::path plans = home / "Documents" / "Korvo Astronomy" / "Plans";
  fs::path profilePath = root / "ActiveProfile.xml";
  core::testing::ScriptedPrompter prompter;
  std::string stderrText, stdoutText;
};

constexpr const char* kNight = R"({
  "now": "2026-12-05 17:00:00",
  "domeOpen": "2026-12-05 18:30:00",
  "duskFlats": true,
  "shutdown": true,
  "comments": "Scripted night\nwith flats",
  "targets": [
    {"kind": "coordinates", "name": "M 42", "ra": "05:35:17.3", "dec": "-05 23 28",
     "start": "2026-12-05 20:00:00", "dithering": true, "imageFolder": "Orion",
     "imageSets": [{"filter": "L", "exposure": 60, "binning": 1, "count": 3},
                   {"filter": "R", "exposure": 120, "binning": 2, "count": 2}]},
    {"kind": "deep sky", "name": "NGC 2024", "repeat": 2, "start": "after previous",
     "imageSets": [{"filter": "R", "exposure": 30, "binning": 1, "count": 4}]},
    {"kind": "dark", "exposure": 60, "binning": 1, "count": 10}
  ]
})";

TEST_F(KorvoPlanTest, WritesTheSameBytesAsThePlannerItself) {
  const fs::path planFile = plans / "night.txt";
  ASSERT_EQ(Run(kNight, "-o '" + planFile.string() + "'"), 0) << stderrText;
  const fs::path flatFile = plans / "night-flats.txt";
  EXPECT_EQ(stdoutText, planFile.string() + "\n" + flatFile.string() + "\n");

  // The same night built in this process, entry by entry as the dialogs build it.
  profile::Config config(profilePath, prompter);
  const profile::ObservatorySettings settings = profile::LoadSettings(config);
  FixedClock clock;
  UtcZone zone;
  core::Win32Time time(clock, zone, settings);
  time.RefreshTimeZone();
  clock.now = time.LocalToUtc(core::MakeDate(2026, 12, 5, 17, 0, 0));
  core::Plan plan(settings, time, prompter, [] { return 0.0; });
  plan.m_dtDomeOpenTime = core::MakeDate(2026, 12, 5, 18, 30, 0);
  plan.DuskFlats = plan.Shutdown = true;
  const auto afterPrevious = [&] {
    const int last = plan.Count() - 1;
    return time.LocalToJD(
        time.JDToLocal(plan.At(last).StartJD + plan.TotalTimeSpan(last) / 24 + 0.00011574));
  };

  auto m42 = std::make_unique<core::Observation>(settings);
  m42->ObsType = core::kObsCoordinates;
  m42->name = "M 42";
  m42->RA = text::ParseSexagesimal("05:35:17.3");
  m42->Dec = text::ParseSexagesimal("-05 23 28");
  m42->StartJD = time.LocalToJD(core::MakeDate(2026, 12, 5, 20, 0, 0));
  m42->Dithering = true;
  m42->ImageDir = "Orion";
  m42->AddFilterSet("L", 60, 1, 3);
  m42->AddFilterSet("R", 120, 2, 2);
  ASSERT_TRUE(plan.AddObservation(std::move(m42), false));

  auto ngc = std::make_unique<core::Observation>(settings);
  ngc->ObsType = core::kObsDeepSky;
  ngc->name = "NGC 2024";
  ngc->StartJD = afterPrevious();
  ngc->AddFilterSet("R", 30, 1, 4);
  ngc->SetRepeatCount(2);
  ASSERT_TRUE(plan.AddObservation(std::move(ngc), false));

  auto dark = std::make_unique<core::Observation>(settings);
  dark->name = "Dark (10x60sec@bin1)";
  dark->StartJD = afterPrevious();
  dark->SetCalFrames(60, 1, 10);
  ASSERT_TRUE(plan.AddObservation(std::move(dark), false));

  const WriterContext context{core::GetLoginName(), KORVO_VERSION_TEXT};
  EXPECT_BYTES(
      RenderPlan(plan, "Scripted night\nwith flats", {"night-flats.txt", false}, context).Bytes,
      text::ReadFileBytes(planFile));
  EXPECT_BYTES(RenderFlatPlan(plan, planFile.string(), context).Bytes,
               text::ReadFileBytes(flatFile));
}

TEST_F(KorvoPlanTest, RefusedDescriptionsWriteNothing) {
  const std::string m1 =
      R"({"kind": "deep sky", "name": "M 1", "start": "2026-12-05 20:00:00",
          "imageSets": [{"filter": "L", "exposure": 60, "count": 10}]})";
  struct Case {
    const char* what;
    std::string json;
    std::string message;
  } cases[] = {
      {"overlap",
       R"({"now": "2026-12-05 17:00:00", "targets": [)" + m1 +
           R"(, {"kind": "deep sky", "name": "M 2", "start": "2026-12-05 20:05:00",
                 "imageSets": [{"filter": "L"}]}]})",
       "New target M 2 starts before the end of M 1."},
      {"malformed JSON", R"({"targets": [)" + m1 + ",]}", "parse error at line"},
      {"unknown kind", R"({"targets": [{"kind": "galaxy", "name": "M 1"}]})",
       "target 1 (M 1): unknown kind \"galaxy\""},
      {"bad RA text",
       R"({"targets": [{"kind": "coordinates", "name": "X", "ra": "abc", "dec": "10"}]})",
       "Either the RA or Dec are not decimal or sexagesimal numbers."},
      {"missing name", R"({"targets": [{"kind": "deep sky"}]})", "target 1: needs a \"name\""},
      {"unknown field", R"({"targets": [], "shutdwn": true})", "unknown field \"shutdwn\""},
      {"filter not in the profile",
       R"({"targets": [{"kind": "deep sky", "name": "M 1", "imageSets": [{"filter": "Ha"}]}]})",
       "\"Ha\" is not one of the profile's filters"},
      {"plan in the past", R"({"now": "2026-12-05 21:00:00", "targets": [)" + m1 + "]}",
       "The start time cannot be more than 30 min. in the past!"},
      {"no targets", R"({"targets": []})", "No targets in plan."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run(c.json, "-o plan.txt"), 1) << c.what;
    EXPECT_NE(stderrText.find(c.message), std::string::npos) << c.what << ":\n" << stderrText;
    EXPECT_FALSE(fs::exists(root / "plan.txt")) << c.what;
  }
}

TEST_F(KorvoPlanTest, FlatsOutsideThePlansFolderNeedYes) {
  const std::string night = kNight;
  EXPECT_EQ(Run(night, "-o elsewhere.txt"), 1);
  EXPECT_NE(stderrText.find("will make it non-portable. Are you sure you want to do this?\n"
                            "Answered: No"),
            std::string::npos)
      << stderrText;
  EXPECT_FALSE(fs::exists(root / "elsewhere.txt"));

  EXPECT_EQ(Run(night, "--yes -o elsewhere.txt"), 0) << stderrText;
  const std::string bytes = text::ReadFileBytes(root / "elsewhere.txt");
  EXPECT_NE(bytes.find(";WARNING: The following file path/name is not portable.\r\n#duskflats " +
                       (root / "elsewhere-flats.txt").string() + "  ;"),
            std::string::npos);
  EXPECT_TRUE(fs::exists(root / "elsewhere-flats.txt"));
}

}  // namespace
}  // namespace korvo::files::testing
