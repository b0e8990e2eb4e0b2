// korvo-plan as a user runs it: a JSON description and a profile in, plan files out.

#include <fitsio.h>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "planner/core/plan.h"
#include "planner/files/cli/plan_description.h"
#include "planner/files/flat_writer.h"
#include "planner/files/plan_writer.h"
#include "planner/files/rtml_export.h"
#include "planner/files/tests/fixture.h"
#include "planner/files/tests/korvo_plan_rig.h"
#include "planner/profile/config.h"
#include "planner/time/datetime.h"
#include "planner/time/mod_main.h"
#include "platform/text/sexagesimal.h"

namespace korvo::files::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// Fixture for whole runs of korvo-plan, whose profile also has EnableFlatPlans set, so a night
// that asks for dusk flats gives a flat plan beside the plan.
class KorvoPlanTest : public KorvoPlanRig {
 protected:
  KorvoPlanTest()
      : KorvoPlanRig("korvo_plan_", {{"HasFilters", "True"},
                                     {"Filter0", "R"},
                                     {"Filter1", "L"},
                                     {"EnableFlatPlans", "True"},
                                     {"DisableTiming", "False"},
                                     {"ReusablePlans", "False"},
                                     {"UseObsLocalTime", "True"},
                                     {"ObsTimeFromUTC", "-7"},
                                     {"SlewRate", "2"}}) {}

  /// Runs korvo-plan on `json` (as in.json) with `args`; returns its exit status.
  int Run(const std::string& json, const std::string& args = "") {
    // Written into the test's folder and passed last on the command line, so korvo-plan reads it
    // as its description file.
    std::ofstream(root / "in.json") << json;
    return Shell(args, "in.json");
  }
};

// The shared night: dome open at 18:30, dusk flats and shutdown, M 42 at 20:00 with two image
// sets, NGC 2024 twice right after it, then a dark; "now" at 17:00 is the time against which the
// starts are judged, and the comment's newline must reach the plan.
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
  // Standard output lists each file written, one per line: the plan, then its flat plan, named by
  // adding "-flats" before the extension in the same folder.
  EXPECT_EQ(stdoutText, planFile.string() + "\n" + flatFile.string() + "\n");

  // The same night built in this process, entry by entry as the dialogs build it.
  profile::Config config(profilePath, prompter);
  // The settings come from the same profile file the program was given, so both sides plan with
  // the same filters and time offset.
  const profile::ObservatorySettings settings = profile::LoadSettings(config);
  FixedClock clock;
  UtcZone zone;
  // A fixed clock and a UTC zone, matching the TZ=UTC0 the rig gives the program, so local times
  // convert the same way on both sides.
  core::Win32Time time(clock, zone, settings);
  time.RefreshTimeZone();
  // The planner's "now" becomes the description's 17:00 local time, put on the clock in UTC.
  clock.now = time.LocalToUtc(core::MakeDate(2026, 12, 5, 17, 0, 0));
  core::Plan plan(settings, time, prompter, [] { return 0.0; });
  plan.m_dtDomeOpenTime = core::MakeDate(2026, 12, 5, 18, 30, 0);
  plan.DuskFlats = plan.Shutdown = true;
  // Builds the start for "after previous": the last entry's start plus its total span, divided by
  // 24 to turn hours into days, plus 0.00011574 day (about 10 s), passed to local time and back.
  const auto afterPrevious = [&] {
    const int last = plan.Count() - 1;
    return time.LocalToJD(
        time.JDToLocal(plan.At(last).StartJD + plan.TotalTimeSpan(last) / 24 + 0.00011574));
  };

  // Each entry is filled field by field from its JSON; AddObservation must accept all three for
  // the comparison to mean anything.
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
  // "repeat": 2 in the description.
  ngc->SetRepeatCount(2);
  ASSERT_TRUE(plan.AddObservation(std::move(ngc), false));

  auto dark = std::make_unique<core::Observation>(settings);
  // The dark's name is spelled out from its frames: 10 frames of 60 s at binning 1 give "Dark
  // (10x60sec@bin1)".
  dark->name = "Dark (10x60sec@bin1)";
  dark->StartJD = afterPrevious();
  dark->SetCalFrames(60, 1, 10);
  ASSERT_TRUE(plan.AddObservation(std::move(dark), false));

  // The login name and version of this build, which the program also puts in the plan's header.
  const WriterContext context{core::GetLoginName(), KORVO_VERSION_TEXT};
  // The plan gets the description's comments and its flat plan's file name without a folder; the
  // bytes must match the program's file exactly.
  EXPECT_BYTES(
      RenderPlan(plan, "Scripted night\nwith flats", {"night-flats.txt", false}, context).Bytes,
      text::ReadFileBytes(planFile));
  // The flat plan is given the plan's full path.
  EXPECT_BYTES(RenderFlatPlan(plan, planFile.string(), context).Bytes,
               text::ReadFileBytes(flatFile));
}

// Every refused description must end with exit status 1, a message on standard error, and no
// plan.txt.
TEST_F(KorvoPlanTest, RefusedDescriptionsWriteNothing) {
  // A valid deep-sky entry at 20:00 that several cases reuse.
  const std::string m1 =
      R"({"kind": "deep sky", "name": "M 1", "start": "2026-12-05 20:00:00",
          "imageSets": [{"filter": "L", "exposure": 60, "count": 10}]})";
  // In the overlap case, M 1 takes ten 60 s images from 20:00, at least 10 minutes, so M 2 at
  // 20:05 starts before M 1 ends; in the past case, 20:00 is 60 minutes before the "now" of 21:00,
  // more than the 30 allowed; in the repeat case, 1e30 is outside 1 to 32767.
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
      {"seconds of 99 and a letter",
       R"({"targets": [{"kind": "coordinates", "name": "X", "ra": "5", "dec": "+31 43 99.x"}]})",
       "target 1 (X), \"dec\": \"+31 43 99.x\" is refused. Either the RA or Dec are "
       "not decimal or sexagesimal numbers.\n"},
      {"the Moon as a major planet", R"({"targets": [{"kind": "major planet", "name": "Moon"}]})",
       "target 1 (Moon): The target name must be a valid major planet name (not Moon, "
       "but Pluto is OK).\n"},
      {"missing name", R"({"targets": [{"kind": "deep sky"}]})", "target 1: needs a \"name\""},
      {"unknown field", R"({"targets": [], "shutdwn": true})", "unknown field \"shutdwn\""},
      {"filter not in the profile",
       R"({"targets": [{"kind": "deep sky", "name": "M 1", "imageSets": [{"filter": "Ha"}]}]})",
       "\"Ha\" is not one of the profile's filters"},
      {"plan in the past", R"({"now": "2026-12-05 21:00:00", "targets": [)" + m1 + "]}",
       "The start time cannot be more than 30 min. in the past!"},
      {"no targets", R"({"targets": []})", "No targets in plan."},
      {"deep-sky name without its blank",
       R"({"targets": [{"kind": "deep sky", "name": "M31", "imageSets": [{"filter": "L"}]}]})",
       "korvo-plan: target 1 (M31): \"M31\" is not in the deep-sky catalog; catalog names have a "
       "blank before the number, as in \"M 31\"\n"},
      {"deep-sky name the catalog does not hold",
       R"({"targets": [{"kind": "deep sky", "name": "Andromeda Galaxy",
                        "imageSets": [{"filter": "L"}]}]})",
       "\"Andromeda Galaxy\" is not in the deep-sky catalog"},
      {"repeat too large", R"({"targets": [{"kind": "deep sky", "name": "M 1", "repeat": 1e30}]})",
       "target 1 (M 1), \"repeat\": 1e+30 is too large; it must be from 1 to 32767"},
      {"exposure beyond the calendar",
       R"({"now": "2026-12-05 17:00:00", "targets": [{"kind": "deep sky", "name": "M 1",
           "imageSets": [{"filter": "L", "exposure": 1e308}]}]})",
       "korvo-plan: target 1 (M 1): its images take too long"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run(c.json, "-o plan.txt"), 1) << c.what;
    // `what` labels the failing case, and the whole of standard error is shown with it.
    EXPECT_NE(stderrText.find(c.message), std::string::npos) << c.what << ":\n" << stderrText;
    EXPECT_FALSE(fs::exists(root / "plan.txt")) << c.what;
  }
}

// The night asks for dusk flats, and elsewhere.txt lies in the test's folder, not in the plans
// folder.
TEST_F(KorvoPlanTest, FlatsOutsideThePlansFolderNeedYes) {
  const std::string night = kNight;
  // Without --yes the question is printed with the answer No, and nothing is written.
  EXPECT_EQ(Run(night, "-o elsewhere.txt"), 1);
  EXPECT_NE(stderrText.find("will make it non-portable. Are you sure you want to do this?\n"
                            "Answered: No"),
            std::string::npos)
      << stderrText;
  EXPECT_FALSE(fs::exists(root / "elsewhere.txt"));

  // With --yes the plan is written with a warning line and the flat plan's full path after
  // #duskflats, and the flat plan is written beside it.
  EXPECT_EQ(Run(night, "--yes -o elsewhere.txt"), 0) << stderrText;
  const std::string bytes = text::ReadFileBytes(root / "elsewhere.txt");
  EXPECT_NE(bytes.find(";WARNING: The following file path/name is not portable.\r\n#duskflats " +
                       (root / "elsewhere-flats.txt").string() + "  ;"),
            std::string::npos);
  EXPECT_TRUE(fs::exists(root / "elsewhere-flats.txt"));
}

// Every kind of place -o can name: the plan's bytes where they belong, or a message and no
// change at all.
TEST_F(KorvoPlanTest, SaveTargets) {
  // One deep-sky entry and no dusk flats, so -o - needs no --flats.
  const std::string json = R"({"now": "2026-12-05 17:00:00", "targets": [
      {"kind": "deep sky", "name": "M 1", "start": "2026-12-05 20:00:00",
       "imageSets": [{"filter": "L"}]}]})";
  ASSERT_EQ(Run(json, "-o -"), 0) << stderrText;
  // What standard output got is the plan itself; every case that saves must produce these same
  // bytes.
  const std::string plan = stdoutText;
  // rfind with position 0 only matches at the start, so this checks the plan begins with its
  // header.
  ASSERT_EQ(plan.rfind(";\r\n; ----", 0), 0u) << plan;
  // Nothing went to standard error, since the plan itself went to standard output.
  EXPECT_EQ(stderrText, "");

  // Kept so the end of the test can show that no case touched the profile.
  const std::string profileBytes = text::ReadFileBytes(profilePath);
  const auto put = [&](const char* name, const char* bytes) {
    std::ofstream(root / name, std::ios::binary) << bytes;
  };
  put("plan.txt", "old");
  put("real.txt", "old");
  // A working link and a dangling one; the cases expect the plan to be written through each of
  // them, to real.txt and made.txt.
  fs::create_symlink("real.txt", root / "link.txt");
  fs::create_symlink("made.txt", root / "dangling.txt");
  ASSERT_EQ(::mkfifo((root / "fifo").c_str(), 0644), 0);
  // The rig pipes the program's standard output into cat, so inside korvo-plan /proc/self/fd/1
  // leads to a pipe, which is why this case expects the named pipe (FIFO) message.
  fs::create_symlink("/proc/self/fd/1", root / "stdout-link");
  fs::create_directory(root / "folder");
  put("readonly.txt", "old");
  // Read-only for owner and group, so opening it for writing fails.
  fs::permissions(root / "readonly.txt", fs::perms::owner_read | fs::perms::group_read);
  // The messages and standard output give absolute paths; `at` is the test folder with a trailing
  // slash.
  const std::string at = root.string() + "/";

  // `file` is where the bytes should land; empty means the save is refused and `message` is what
  // korvo-plan says.
  struct Case {
    std::string output;
    std::string file;     // where the plan lands; empty: refused
    std::string message;  // what korvo-plan says on standard error when refused
  } const cases[] = {
      {"plan.txt", "plan.txt", ""},
      {"link.txt", "real.txt", ""},
      {"dangling.txt", "made.txt", ""},
      {"fifo", "",
       "Cannot write \"" + at + "fifo\": it is a named pipe (FIFO), not a regular file"},
      {"/dev/null", "", "Cannot write \"/dev/null\": it is a character device, not a regular file"},
      {"stdout-link", "",
       "Cannot write \"" + at + "stdout-link\": it is a named pipe (FIFO), not a regular file"},
      {"folder", "", "Cannot write \"" + at + "folder\": it is a folder, not a regular file"},
      {"readonly.txt", "", "Cannot write \"" + at + "readonly.txt\": the file is read-only"},
      {profilePath.string(), "",
       "The observing plan cannot take the file name of the observatory profile (\"" +
           profilePath.string() + "\"). Choose another name."},
      {"in.json", "",
       "The observing plan cannot take the file name of the plan description (\"in.json\"). "
       "Choose another name."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    const int status = Run(json, "-o '" + c.output + "'");
    if (!c.file.empty()) {
      EXPECT_EQ(status, 0) << stderrText;
      // Standard output names the path given to -o, not the file a link leads to.
      EXPECT_EQ(stdoutText, at + c.output + "\n");
      EXPECT_EQ(text::ReadFileBytes(root / c.file), plan);
      continue;
    }
    EXPECT_EQ(status, 1);
    // A clash with the profile's or the description's own name is not preceded by "The plan was
    // not saved."; every other refusal is.
    const bool clash = c.message.find("cannot take") != std::string::npos;
    EXPECT_EQ(stderrText, "Warning: " + (clash ? "" : "The plan was not saved.\n"s) + c.message +
                              "\nkorvo-plan: no plan written\n");
  }
  // After all the cases, each special file is still what it was: the links were written through,
  // not replaced, the pipe, the device and the folder are untouched, and the read-only file kept
  // its bytes and permissions.
  EXPECT_TRUE(fs::is_symlink(root / "link.txt"));
  EXPECT_TRUE(fs::is_symlink(root / "dangling.txt"));
  EXPECT_TRUE(fs::is_fifo(root / "fifo"));
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  EXPECT_TRUE(fs::is_empty(root / "folder"));
  EXPECT_EQ(text::ReadFileBytes(root / "readonly.txt"), "old");
  EXPECT_EQ(fs::status(root / "readonly.txt").permissions(),
            fs::perms::owner_read | fs::perms::group_read);
  // No case changed the profile or the description, even though two of them named these very
  // files.
  EXPECT_EQ(text::ReadFileBytes(profilePath), profileBytes);
  EXPECT_EQ(text::ReadFileBytes(root / "in.json"), json);

  // A description read from standard input is just as much our input.
  std::ofstream(root / "piped.json") << json;
  // "-" reads the description from standard input, and -o names the very file that is redirected
  // into it; the message calls the input "standard input".
  EXPECT_EQ(Shell("-o piped.json -", "<piped.json"), 1);
  EXPECT_EQ(stderrText,
            "Warning: The observing plan cannot take the file name of the plan description "
            "(standard input). Choose another name.\nkorvo-plan: no plan written\n");
  EXPECT_EQ(text::ReadFileBytes(root / "piped.json"), json);
}

// The flat plan's name comes from -o: night.txt gives night-flats.txt in the plans folder, and
// here that name is a link to in.json.
TEST_F(KorvoPlanTest, FlatPlansNeverTakeAnInputsNameEither) {
  // The flat plan beside night.txt would be the description itself.
  fs::create_symlink(root / "in.json", plans / "night-flats.txt");
  // Refused before anything is written: neither the description nor night.txt changes.
  EXPECT_EQ(Run(kNight, "-o '" + (plans / "night.txt").string() + "'"), 1);
  EXPECT_EQ(stderrText,
            "Warning: The flat plan cannot take the file name of the plan description "
            "(\"in.json\"). Choose another name.\nkorvo-plan: no plan written\n");
  EXPECT_EQ(text::ReadFileBytes(root / "in.json"), kNight);
  EXPECT_FALSE(fs::exists(plans / "night.txt"));
}

TEST_F(KorvoPlanTest, APlanOnStandardOutputNamesItsFlatPlanFile) {
  // Exit status 2 with a usage hint: on standard output the plan has no file beside which its flat
  // plan could go, so nothing at all is written.
  EXPECT_EQ(Run(kNight, "-o -"), 2);
  EXPECT_EQ(stderrText,
            "korvo-plan: -o - writes the plan to standard output; give --flats FLATS.txt for its "
            "auto-flat plan\nTry 'korvo-plan --help'.\n");
  EXPECT_EQ(stdoutText, "");

  const fs::path flats = plans / "tonight-flats.txt";
  ASSERT_EQ(Run(kNight, "-o - --flats '" + flats.string() + "'"), 0) << stderrText;
  // The plan names its flat plan by its name only, as in the flats-beside-the-plan case.
  EXPECT_NE(stdoutText.find("#duskflats tonight-flats.txt  ;"), std::string::npos) << stdoutText;
  // Standard output carries the plan, so the list of files written goes to standard error.
  EXPECT_EQ(stderrText, flats.string() + "\n");  // the files written, off standard output
  // The flat plan records standard output as the plan it belongs to.
  EXPECT_NE(text::ReadFileBytes(flats).find("; From:     standard output\r\n"), std::string::npos);
}

// A warning or a note on standard error still gives exit status 0 and a written plan.
TEST_F(KorvoPlanTest, WarningsAndNotesDoNotStopThePlan) {
  const std::string json = R"({"now": "2026-12-05 17:00:00", "targets": [
      {"kind": "coordinates", "name": "\u03a9 Cen", "ra": 13.4, "dec": -47.5,
       "imageSets": [{"filter": "L"}]}]})";
  ASSERT_EQ(Run(json, "-o plan.txt"), 0) << stderrText;
  EXPECT_EQ(stderrText,
            "korvo-plan: warning: target 1 (\u03a9 Cen), \"name\": \"\u03a9\" (U+03A9) is not a "
            "Windows-1252 character; the plan writes it as \"?\"\n");
  // The name is written with "?" in place of Ω (U+03A9), followed by a tab.
  EXPECT_NE(text::ReadFileBytes(root / "plan.txt").find("\r\n? Cen\t"), std::string::npos);
}

TEST_F(KorvoPlanTest, SkyChecksAfterTheSave) {
  // Kitt Peak, 5 December 2026 (planner time is the observatory's, UTC-7): M 42 climbs in the
  // east, a far-southern field never clears the horizon, and the last slot runs into dawn.
  const std::string night = R"({"now": "2026-12-05 17:00:00",
    "site": {"latitude": "31 57 30", "longitude": -111.6, "elevation": 2096},
    "targets": [
      {"kind": "coordinates", "name": "M 42", "ra": "05:35:17.3", "dec": "-05 23 28",
       "start": "2026-12-05 21:00:00", "imageSets": [{"filter": "L", "exposure": 60, "count": 3}]},
      {"kind": "coordinates", "name": "Far South", "ra": 5.0, "dec": -80,
       "start": "2026-12-05 22:00:00", "imageSets": [{"filter": "L", "exposure": 60, "count": 3}]},
      {"kind": "coordinates", "name": "Late M 44", "ra": "08:40:24", "dec": "19 40 00",
       "start": "2026-12-06 05:50:00", "imageSets": [{"filter": "L", "exposure": 600, "count": 4}]},
      {"kind": "minor planet", "name": "Ceres", "start": "2026-12-06 03:00:00",
       "imageSets": [{"filter": "L", "exposure": 60, "count": 1}]}]})";

  // With --check and --sky-report, the sky is checked after the save; Late M 44 starts at 05:50
  // and four 600 s images run at least 40 minutes, to 06:30.
  ASSERT_EQ(Run(night, "-o plan.txt --check --sky-report sky.csv"), 0) << stderrText;
  EXPECT_TRUE(fs::exists(root / "plan.txt"));
  EXPECT_EQ(stderrText.find("sky: M 42"), std::string::npos) << stderrText;
  // Ceres has no position here, so it is never checked.
  EXPECT_EQ(stderrText.find("sky: Ceres"), std::string::npos) << "resolved at the observatory";
  EXPECT_NE(stderrText.find("sky: Far South"), std::string::npos) << stderrText;
  EXPECT_NE(stderrText.find("sky: Late M 44"), std::string::npos) << stderrText;
  const std::string csv = text::ReadFileBytes(root / "sky.csv");
  EXPECT_EQ(csv.rfind("Row,Name,Start,End,", 0), 0u) << csv;
  // Four entries give five lines: the header and one row each.
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 5) << "a header and a row per entry";

  // --strict: the same plan is written, and the warnings give exit status 3.
  fs::remove(root / "plan.txt");
  // --strict alone still runs the check: the warnings give exit status 3, yet the plan is written.
  EXPECT_EQ(Run(night, "-o plan.txt --strict"), 3) << stderrText;
  EXPECT_TRUE(fs::exists(root / "plan.txt"));

  // No site in the profile or the description: said once, nothing checked.
  const std::string noSite = R"({"now": "2026-12-05 17:00:00", "targets": [
      {"kind": "coordinates", "name": "Far South", "ra": 5.0, "dec": -80,
       "start": "2026-12-05 22:00:00", "imageSets": [{"filter": "L"}]}]})";
  // Without a site the check is skipped with one notice, so even --strict gives exit status 0.
  EXPECT_EQ(Run(noSite, "-o plan.txt --strict"), 0) << stderrText;
  EXPECT_NE(stderrText.find("The observatory site is not set"), std::string::npos);

  // A site that does not read is refused before anything is written.
  for (const char* site : {R"({"latitude": 95, "longitude": 0})", R"({"latitude": 10})",
                           R"({"latitude": 10, "longitude": 20, "elevation": 12000})",
                           R"({"latitude": 10, "longitude": 20, "height": 1})"}) {
    // The sites: latitude 95 is beyond the pole, the second lacks a longitude, the third has an
    // elevation of 12000, and the fourth has an unknown field "height"; each must be refused with
    // a message that names "site".
    fs::remove(root / "plan.txt");
    EXPECT_EQ(Run(std::string(R"({"site": )") + site + R"(, "targets": []})", "-o plan.txt"), 1)
        << site;
    EXPECT_NE(stderrText.find("\"site\""), std::string::npos) << stderrText;
    EXPECT_FALSE(fs::exists(root / "plan.txt"));
  }

  // A plan before 1960, where the sky's time scale begins: with a sky check asked for it is
  // refused before anything is written; without one it is written as ever.
  const std::string early = R"({"now": "1955-12-05 17:00:00",
    "site": {"latitude": 32, "longitude": -111.6},
    "targets": [{"kind": "coordinates", "name": "M 42", "ra": 5.59, "dec": -5.39,
       "start": "1955-12-05 22:00:00", "imageSets": [{"filter": "L"}]}]})";
  fs::remove(root / "plan.txt");
  // With a check asked for, the early start refuses the whole run: neither the plan nor the sky
  // report appears.
  EXPECT_EQ(Run(early, "-o plan.txt --check --sky-report sky-1955.csv"), 1) << stderrText;
  EXPECT_NE(stderrText.find("korvo-plan: M 42 starts before 1960"), std::string::npos)
      << stderrText;
  EXPECT_FALSE(fs::exists(root / "plan.txt"));
  EXPECT_FALSE(fs::exists(root / "sky-1955.csv"));
  // The same plan without a check is written.
  EXPECT_EQ(Run(early, "-o plan.txt"), 0) << stderrText;
}

TEST_F(KorvoPlanTest, ATargetFromAPlateSolvedImage) {
  // A 200 x 100 image of M 31, solved: TAN projection centred on the galaxy, north up.
  const std::string image = (root / "m31.fts").string();
  {
    // cfitsio leaves a call undone when status is already nonzero, so the single check after
    // fits_close_file covers every call before it.
    fitsfile* f = nullptr;
    int status = 0;
    fits_create_diskfile(&f, image.c_str(), &status);
    long axes[2] = {200, 100};
    fits_create_img(f, SHORT_IMG, 2, axes, &status);
    auto text = [&](const char* key, const char* value) {
      fits_write_key(f, TSTRING, key, const_cast<char*>(value), nullptr, &status);
    };
    auto number = [&](const char* key, double value) {
      fits_write_key(f, TDOUBLE, key, &value, nullptr, &status);
    };
    text("OBJECT", "M 31");
    text("CTYPE1", "RA---TAN");
    text("CTYPE2", "DEC--TAN");
    // The reference pixel 100.5, 50.5 is the centre of the 200 x 100 image, set to RA 10.684708
    // and Dec 41.26875 degrees; pixels are 1.5 arcsec, with RA decreasing as x grows.
    number("CRVAL1", 10.684708);
    number("CRVAL2", 41.26875);
    number("CRPIX1", 100.5);
    number("CRPIX2", 50.5);
    number("CDELT1", -1.5 / 3600);
    number("CDELT2", 1.5 / 3600);
    number("EQUINOX", 2000);
    std::vector<short> pixels(200 * 100, 7);
    fits_write_img(f, TSHORT, 1, static_cast<LONGLONG>(pixels.size()), pixels.data(), &status);
    fits_close_file(f, &status);
    ASSERT_EQ(status, 0);
  }
  const std::string target = R"({"now": "2026-12-05 17:00:00", "targets": [
      {"kind": "coordinates", "fromImage": "m31.fts", "start": "2026-12-05 20:00:00",
       "imageSets": [{"filter": "L", "exposure": 60, "count": 3}]}]})";
  ASSERT_EQ(Run(target, "-o plan.txt"), 0) << stderrText;
  const std::string plan = text::ReadFileBytes(root / "plan.txt");
  // The name comes from OBJECT; 10.684708 degrees divided by 15 is 0.712314 h, or 00:42:44.3, so
  // the plan must hold "00:42:4".
  EXPECT_NE(plan.find("\r\nM 31\t00:42:4"), std::string::npos) << plan;
  // 41.26875 degrees is 41 degrees 16.125 minutes, or 41 16' 07.5".
  EXPECT_NE(plan.find("\t41 16' "), std::string::npos) << plan;

  // A given name wins; a file that is not there, or RA and Dec beside it, are refused.
  ASSERT_EQ(Run(R"({"now": "2026-12-05 17:00:00", "targets": [{"kind": "coordinates",
      "name": "Andromeda", "fromImage": "m31.fts", "imageSets": [{"filter": "L"}]}]})",
                "-o named.txt"),
            0)
      << stderrText;
  // Given beside fromImage, "name" replaces the image's OBJECT, while the coordinates still come
  // from the image.
  EXPECT_NE(text::ReadFileBytes(root / "named.txt").find("\r\nAndromeda\t00:42:4"),
            std::string::npos);
  // Refused: a file that does not exist, RA and Dec given alongside the image, and fromImage on a
  // deep-sky entry; each message must name "fromImage".
  for (const char* bad : {R"({"kind": "coordinates", "fromImage": "missing.fts"})",
                          R"({"kind": "coordinates", "fromImage": "m31.fts", "ra": 1, "dec": 2})",
                          R"({"kind": "deep sky", "name": "M 31", "fromImage": "m31.fts"})"}) {
    fs::remove(root / "bad.txt");
    EXPECT_EQ(Run(std::string(R"({"targets": [)") + bad + "]}", "-o bad.txt"), 1) << bad;
    EXPECT_NE(stderrText.find("\"fromImage\""), std::string::npos) << stderrText;
    EXPECT_FALSE(fs::exists(root / "bad.txt"));
  }
}

// The examples of --help, verbatim, on the profile a first start creates.
TEST_F(KorvoPlanTest, TheHelpExamplesWorkOnANewProfile) {
  // --help is run without --profile, so the examples run on the profile a first start creates.
  ASSERT_EQ(Shell("--help", "", false), 0);
  const std::string help = stdoutText;
  EXPECT_EQ(help.find("LRGB"), std::string::npos);
  // With the rig's HOME and XDG_CONFIG_HOME, a first start puts the profile here.
  const fs::path newProfile = home / ".config" / "Korvo Planner" / "ActiveProfile.xml";
  fs::create_directories(newProfile.parent_path());
  profile::Config created(newProfile, prompter);
  created.GetProfile("Tessary", "HasFilters", "");  // a first start makes the file
  ASSERT_TRUE(fs::exists(newProfile));

  // `intro` is the line that comes before the example's JSON in the help, and `expected` holds
  // lines that the output file must contain.
  struct Example {
    std::string command, intro, output;
    std::vector<std::string> expected;
  } const examples[] = {
      {"  korvo-plan -o night.txt night.json\n",
       "with night.json:\n",
       "night.txt",
       {"; === Target M 42 ===", "; === Target NGC 2024 ===", "#dark",
        "#duskflats    ; Acquire flat fields at dusk"}},
      {"  korvo-plan --rtml orion.rtml --sky Fair orion.json\n",
       "with orion.json:\n",
       "orion.rtml",
       {"<Project>Winter nebulae</Project>", "<Horizon>30</Horizon>",
        "<SkyCondition>Fair</SkyCondition>", "<Planet>Jupiter</Planet>"}},
  };
  for (const Example& e : examples) {
    SCOPED_TRACE(e.command);
    const std::size_t commandAt = help.find(e.command);
    ASSERT_NE(commandAt, std::string::npos) << help;
    // The example's JSON comes after its command, and it ends at the first "\n  }\n", a closing
    // brace indented by two spaces.
    const std::size_t jsonAt = help.find(e.intro, commandAt);
    ASSERT_NE(jsonAt, std::string::npos) << help;
    const std::size_t jsonEnd = help.find("\n  }\n", jsonAt);
    ASSERT_NE(jsonEnd, std::string::npos) << help;
    // Dropping "with " (5 characters) and ":\n" (2 characters): "with night.json:\n" has 17
    // characters, and substr(5, 10) gives "night.json".
    const std::string file = e.intro.substr(5, e.intro.size() - 7);  // "with X:\n"
    // The JSON is copied from just after the intro up to the end of "\n  }\n", whose 5 characters
    // are why jsonEnd + 5 is used.
    std::ofstream(root / file) << help.substr(jsonAt + e.intro.size(),
                                              jsonEnd + 5 - jsonAt - e.intro.size());
    // The arguments start after the first blank at or after index 2: in "  korvo-plan -o night.txt
    // night.json\n" that blank is at 12, so they start at 13, and size() - 1 drops the newline.
    const std::size_t argsAt = e.command.find(' ', 2) + 1;
    ASSERT_EQ(Shell(e.command.substr(argsAt, e.command.size() - 1 - argsAt), "", false), 0)
        << stderrText;
    // Each example must succeed silently and print only the path of the file it wrote.
    EXPECT_EQ(stderrText, "");
    EXPECT_EQ(stdoutText, (root / e.output).string() + "\n");
    const std::string bytes = text::ReadFileBytes(root / e.output);
    for (const std::string& line : e.expected) {
      EXPECT_NE(bytes.find(line), std::string::npos) << line;
    }
  }
}

// The program itself, with the login name and version of this build, writes what the export
// makes of the same description in this process.
TEST_F(KorvoPlanTest, AnRtmlDocumentFromTheProgram) {
  const std::string json = R"({"now": "2026-12-05 17:00:00",
      "rtml": {"project": "Nebulae", "skyCondition": "Excellent"},
      "targets": [
        {"kind": "coordinates", "name": "M 42", "ra": "05:35:17.3", "dec": "-05 23 28",
         "minAltitude": 20, "dithering": true,
         "imageSets": [{"filter": "L", "exposure": 60, "count": 3},
                       {"filter": "R", "exposure": 120, "binning": 2, "count": 2}]},
        {"kind": "minor planet", "name": "Vesta", "imageSets": [{"filter": "R"}]}]})";
  const std::string old = "old document";
  std::ofstream(root / "night.rtml", std::ios::binary) << old;
  // --no-moon and the rtml block go into the document, and the old bytes already in night.rtml are
  // replaced.
  ASSERT_EQ(Run(json, "--rtml night.rtml --no-moon"), 0) << stderrText;
  EXPECT_EQ(stdoutText, (root / "night.rtml").string() + "\n");
  EXPECT_EQ(stderrText, "");

  profile::Config config(profilePath, prompter);
  const profile::ObservatorySettings settings = profile::LoadSettings(config);
  // The same description is parsed and built here by the cli functions the program uses, with the
  // same --no-moon option.
  const cli::PlanDescription d = cli::ParsePlanDescription(json);
  core::SystemClock machineClock;
  core::SystemTimeZone machineZone;
  cli::DescriptionTime planTime(d.Now, settings, machineClock, machineZone);
  core::Plan plan(settings, planTime.Time(), prompter, [] { return 0.0; });
  ASSERT_TRUE(cli::BuildPlan(d, plan, config));
  cli::RtmlOptions options;
  options.NoMoon = true;
  const WriterContext context{core::GetLoginName(), KORVO_VERSION_TEXT};
  // The rtml choices are resolved with the description's block, the options and the login name,
  // and the bytes must match the program's file.
  EXPECT_BYTES(
      RenderRtml(plan, cli::ResolveRtmlChoices(d.Rtml, options, context.LoginName), context),
      text::ReadFileBytes(root / "night.rtml"));

  // A refused kind: the planner's warning, and the document already there stays.
  std::ofstream(root / "night.rtml", std::ios::binary) << old;
  // Here -o names a .rtml file, and the closing message speaks of an RTML document, not a plan.
  EXPECT_EQ(Run(R"({"now": "2026-12-05 17:00:00", "rtml": {"project": "P"}, "targets": [
                      {"kind": "dark", "exposure": 60, "count": 10}]})",
                "-o night.rtml"),
            1);
  EXPECT_EQ(stderrText,
            "Warning: Calibration frame targets not supported in Scheduler. Remove target Dark "
            "(10x60sec@bin1) and try again.\nkorvo-plan: no RTML document written\n");
  // The refusal left the document that was already there byte for byte.
  EXPECT_EQ(text::ReadFileBytes(root / "night.rtml"), old);
}

}  // namespace
}  // namespace korvo::files::testing
