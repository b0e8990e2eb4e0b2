// The RTML export: documents made by korvo-plan (in process, so the login name and version are
// pinned) against golden files, the refused kinds and Tabbrin's refusals, and the export's
// handling of the dialog, the file and the plan's flags.

#include "planner/files/rtml_export.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "planner/files/cli/korvo_plan_run.h"
#include "planner/files/tests/fixture.h"
#include "planner/profile/config.h"
#include "platform/automation/automation_error.h"

namespace korvo::files::testing {
namespace {

namespace fs = std::filesystem;

fs::path TestRoot(const std::string& prefix) {
  return fs::path(::testing::TempDir()) /
         (prefix + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
          std::to_string(getpid()));
}

/// Sets an environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// korvo-plan run in this process, in a folder of its own with two profiles: one with the filters
// L and R, and one as a first start leaves it (no filters).
class KorvoPlanRtmlTest : public ::testing::Test {
 protected:
  KorvoPlanRtmlTest() {
    fs::remove_all(root);
    fs::create_directories(root / "home");
    profile::Config filters(root / "filters.xml", prompter);
    for (const auto& [name, value] :
         std::vector<std::pair<const char*, const char*>>{{"HasFilters", "True"},
                                                          {"Filter0", "L"},
                                                          {"Filter1", "R"},
                                                          {"DisableTiming", "False"},
                                                          {"UseObsLocalTime", "True"},
                                                          {"ObsTimeFromUTC", "-7"}}) {
      filters.WriteProfile("Tessary", name, value);
    }
    filters.FlushProfile();
    profile::Config plain(root / "plain.xml", prompter);
    plain.GetProfile("Tessary", "HasFilters", "");  // made as a first start makes it
  }
  ~KorvoPlanRtmlTest() override { fs::remove_all(root); }

  /// Runs korvo-plan on `json` (as in.json) with `args` and the profile `profileName`.
  int Run(const std::string& json, std::vector<std::string> args,
          const std::string& profileName = "filters.xml") {
    std::ofstream(root / "in.json") << json;
    args.insert(args.begin(), {"--profile", (root / profileName).string()});
    args.push_back((root / "in.json").string());
    std::istringstream in;
    std::ostringstream out, err;
    const int status = cli::RunKorvoPlan(args, {in, out, err}, context);
    stdoutText = out.str();
    stderrText = err.str();
    return status;
  }

  std::string At(const std::string& name) const { return (root / name).string(); }

  fs::path root = TestRoot("korvo_plan_rtml_");
  // The documents folder the run looks for lies in the test's own home.
  ScopedEnv home{"HOME", (root / "home").string()};
  ScopedEnv config{"XDG_CONFIG_HOME", (root / "home" / ".config").string()};
  core::testing::ScriptedPrompter prompter;
  WriterContext context{"jdoe", "9.8.7"};
  std::string stdoutText, stderrText;
};

constexpr const char* kSeparatePlans = R"({
  "now": "2026-12-05 17:00:00",
  "rtml": {"project": "Nebulae"},
  "targets": [
    {"kind": "coordinates", "name": "NGC 7635", "ra": 23.5, "dec": "61 12 00",
     "minAltitude": 25, "repeat": 2, "dithering": true,
     "imageSets": [{"filter": "L", "exposure": 60, "binning": 1, "count": 3},
                   {"filter": "R", "exposure": 120, "binning": 2, "count": 2}]},
    {"kind": "minor planet", "name": "Ceres",
     "imageSets": [{"filter": "L", "exposure": 30, "count": 5}]},
    {"kind": "major planet", "name": "Jupiter",
     "imageSets": [{"filter": "R", "exposure": 0.25, "count": 20}]}
  ]
})";

// Two targets, the first with a minimum altitude of its own that a single plan does not use.
std::string TwoTargets(const std::string& rtml) {
  return R"({"now": "2026-12-05 17:00:00", )" + rtml + R"("targets": [
    {"kind": "coordinates", "name": "M 33", "ra": "01:33:50.9", "dec": "30 39 37",
     "minAltitude": 40, "imageSets": [{"filter": "L", "exposure": 300, "count": 4}]},
    {"kind": "major planet", "name": "Saturn",
     "imageSets": [{"filter": "R", "exposure": 2, "count": 10}]}]})";
}

TEST_F(KorvoPlanRtmlTest, GoldenDocuments) {
  struct Case {
    const char* golden;
    std::string json;
    std::vector<std::string> args;
    const char* profile = "filters.xml";
  } const cases[] = {
      // One request per target, each with its own horizon (none for 0); the observer is the
      // login name; sky "Good" and Moon avoidance by default.
      {"rtml_separate.rtml", kSeparatePlans, {"--rtml", At("out.rtml")}},
      // -o with ".rtml" in the name exports as --rtml does.
      {"rtml_single_30.rtml",
       TwoTargets(R"("rtml": {"project": "Nebulae", "observer": "Ann Lee",
                   "singlePlan": "Autumn set", "minAltitude": 30, "skyCondition": "Excellent"},)"),
       {"-o", At("out.rtml.txt")}},
      // All from the command line; a single plan's minimum altitude of 0 gives no horizon.
      {"rtml_single_0.rtml",
       TwoTargets(""),
       {"--rtml", At("out.rtml"), "--project", "Nebulae", "--single-plan", "Autumn set", "--sky",
        "fair", "--min-alt", "0"}},
      {"rtml_no_moon.rtml",
       TwoTargets(R"("rtml": {"project": "Nebulae", "skyCondition": "Good"},)"),
       {"--rtml", At("out.rtml"), "--no-moon", "--sky", "Poor"}},
      {"rtml_no_filters.rtml",
       R"({"now": "2026-12-05 17:00:00", "targets": [
           {"kind": "coordinates", "name": "M 1", "ra": 5.575, "dec": 22.0167,
            "imageSets": [{"exposure": 90, "binning": 2, "count": 6}]}]})",
       {"--rtml", At("out.rtml"), "--project", "Nebulae"},
       "plain.xml"},
      // Markup characters escaped; "é" as its ISO-8859-1 byte; "€", outside it, as a
      // character reference. (A minor planet: a major planet must be named as one.)
      {"rtml_names.rtml",
       R"({"now": "2026-12-05 17:00:00",
           "rtml": {"project": "Rock & roll", "observer": "Zoë <zoe@example.org>"},
           "targets": [{"kind": "minor planet", "name": "Saturn & Titan, café €",
                        "imageSets": [{"filter": "L", "exposure": 5, "count": 1}]}]})",
       {"--rtml", At("out.rtml")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.golden);
    fs::remove(c.args[1]);
    ASSERT_EQ(Run(c.json, c.args, c.profile), 0) << stderrText;
    EXPECT_EQ(stdoutText, c.args[1] + "\n");  // listed, not opened
    EXPECT_EQ(stderrText, "");
    EXPECT_BYTES(Golden(c.golden), text::ReadFileBytes(c.args[1]));
  }
}

// Every kind the scheduler cannot take, after a target it can (a current position comes first,
// as the planner requires): the planner's warning, exit 1, and the file already at the path
// stays as it was.
TEST_F(KorvoPlanRtmlTest, RefusedKindsAndTabbrinErrorsWriteNothing) {
  struct Case {
    std::string target;
    std::string warning;
    bool first = false;
  } const cases[] = {
      {R"({"kind": "deep sky", "name": "M 1", "imageSets": [{"filter": "L"}]})",
       "Deep sky lookup targets not supported in Scheduler. Change target M 1 to coordinates "
       "type."},
      {R"({"kind": "current position", "name": "Here", "imageSets": [{"filter": "L"}]})",
       "\"Current Position\" targets not supported in Scheduler. Remove target Here and try "
       "again.",
       true},
      {R"({"kind": "dark", "exposure": 60, "binning": 1, "count": 10})",
       "Calibration frame targets not supported in Scheduler. Remove target "
       "Dark (10x60sec@bin1) and try again."},
      {R"({"kind": "bias", "binning": 2, "count": 5})",
       "Calibration frame targets not supported in Scheduler. Remove target Bias (5@bin2) and "
       "try again."},
      // A control character: Tabbrin's own refusal, shown as it comes.
      {R"({"kind": "minor planet", "name": "Mars\u0007", "imageSets": [{"filter": "L"}]})",
       "RTML.Request.ID contains a character that XML cannot hold."},
  };
  const std::string old = "the scheduler's old document";
  std::ofstream(root / "night.rtml", std::ios::binary) << old;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.warning);
    const std::string jupiter =
        R"({"kind": "major planet", "name": "Jupiter", "imageSets": [{"filter": "R"}]})";
    const std::string json = R"({"now": "2026-12-05 17:00:00", "targets": [)" +
                             (c.first ? c.target + ", " + jupiter : jupiter + ", " + c.target) +
                             "]}";
    EXPECT_EQ(Run(json, {"--rtml", At("night.rtml"), "--project", "P"}), 1);
    EXPECT_EQ(stderrText, "Warning: " + c.warning + "\nkorvo-plan: no RTML document written\n");
    EXPECT_EQ(stdoutText, "");
    EXPECT_EQ(text::ReadFileBytes(root / "night.rtml"), old);
  }
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(root)) ++files;
  EXPECT_EQ(files, 5u);  // home, the two profiles, in.json and night.rtml: no temporary left
}

// Values the export dialog would not take, and options that need an RTML document.
TEST_F(KorvoPlanRtmlTest, DialogValuesAndOptions) {
  const std::string json = TwoTargets("");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;
  } const cases[] = {
      {{"--rtml", At("n.rtml")},
       2,
       "korvo-plan: the RTML export needs a project: give --project NAME or \"project\" in "
       "\"rtml\"\nTry 'korvo-plan --help'.\n"},
      {{"--rtml", At("n.rtml"), "--project", " "},
       1,
       "korvo-plan: --project: the project must not be blank\n"},
      {{"--rtml", At("n.rtml"), "--project", "P", "--single-plan", "S", "--min-alt", "abc"},
       1,
       "korvo-plan: --min-alt: The minimum altitude is not a number.\n"},
      {{"--rtml", At("n.rtml"), "--project", "P", "--single-plan", "S", "--min-alt", "90.5"},
       1,
       "korvo-plan: --min-alt: The minimum altitude must be between 0 and 90 degrees.\n"},
      {{"--rtml", At("n.rtml"), "--project", "P", "--min-alt", "10"},
       1,
       "korvo-plan: --min-alt: applies to a single plan only (give --single-plan NAME or "
       "\"singlePlan\"); separate plans take each target's own \"minAltitude\"\n"},
      {{"--rtml", At("n.rtml"), "--project", "P", "--sky", "Cloudy"},
       1,
       "korvo-plan: --sky: unknown sky condition \"Cloudy\" (Excellent, Good, Fair, Poor)\n"},
      {{"--rtml", At("n.txt"), "--project", "P"},
       2,
       "korvo-plan: --rtml needs a file name containing \".rtml\"\nTry 'korvo-plan --help'.\n"},
      {{"-o", At("n.txt"), "--no-moon"},
       2,
       "korvo-plan: --no-moon is for an RTML document: give --rtml OUT.rtml\nTry 'korvo-plan "
       "--help'.\n"},
      {{"-o", At("n.rtml"), "--rtml", At("n.rtml"), "--project", "P"},
       2,
       "korvo-plan: give either -o or --rtml, not both\nTry 'korvo-plan --help'.\n"},
      {{"--rtml", At("n.rtml"), "--project", "P", "--flats", At("f.txt")},
       2,
       "korvo-plan: --flats is for a plan file; an RTML document has no flats\nTry 'korvo-plan "
       "--help'.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(Run(json, c.args), c.status);
    EXPECT_EQ(stderrText, c.message);
    EXPECT_FALSE(fs::exists(root / "n.rtml"));
    EXPECT_FALSE(fs::exists(root / "n.txt"));
  }
}

// What the description says that a document has no place for is noted, not lost silently.
TEST_F(KorvoPlanRtmlTest, ValuesWithoutAPlaceInRtmlAreNoted) {
  const std::string json = R"({"now": "2026-12-05 17:00:00", "domeOpen": "2026-12-05 18:00:00",
      "duskFlats": true, "comments": "clear \u2605", "rtml": {"project": "P"},
      "targets": [{"kind": "minor planet", "name": "Vesta", "imageFolder": "Asteroids",
                   "tracking": true, "imageSets": [{"filter": "L"}]}]})";
  ASSERT_EQ(Run(json, {"--rtml", At("n.rtml")}), 0) << stderrText;
  EXPECT_EQ(stderrText,
            "korvo-plan: note: an RTML document has no place for \"domeOpen\", \"duskFlats\" and "
            "\"comments\", so they are ignored\n"
            "korvo-plan: note: target 1 (Vesta): an RTML document has no place for "
            "\"imageFolder\" and \"tracking\", so they are ignored\n");
  EXPECT_TRUE(fs::exists(root / "n.rtml"));
}

// The schema check by an outside validator, for every golden document.
TEST(RtmlGoldens, PassTheSchema) {
  if (std::string(XMLLINT_EXE).empty()) GTEST_SKIP() << "xmllint is not installed";
  for (const char* golden :
       {"rtml_separate.rtml", "rtml_single_30.rtml", "rtml_single_0.rtml", "rtml_no_moon.rtml",
        "rtml_no_filters.rtml", "rtml_names.rtml", "rtml_rotator.rtml"}) {
    const fs::path file = fs::path(TEST_DATA_DIR) / golden;
    ASSERT_TRUE(fs::exists(file)) << file;
    const std::string command = std::string("'") + XMLLINT_EXE + "' --noout --schema '" +
                                RTML_SCHEMA_FILE + "' '" + file.string() + "' 2>/dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0) << golden;
  }
}

// The export on a plan built in this process, with fakes for the dialog and the text editor.
class RtmlExportTest : public PlanFixture {
 protected:
  struct Dialog final : RtmlExportDialog {
    RtmlExportChoices Show() override {
      ++shown;
      return choices;
    }
    RtmlExportChoices choices;
    int shown = 0;
  };
  struct Editor final : DocumentOpener {
    void OpenDocument(const std::string& path, bool offset, bool wait) override {
      opened.push_back(path + (offset ? " offset" : "") + (wait ? " wait" : ""));
    }
    std::vector<std::string> opened;
  };

  RtmlExportTest() {
    fs::remove_all(root);
    fs::create_directories(root);
    dialog.choices.Answer = 1;
    dialog.choices.Project = "Nebulae";
    dialog.choices.Observer = "Ann Lee";
  }
  ~RtmlExportTest() override { fs::remove_all(root); }

  /// Adds an entry an hour after the previous one, with one image set.
  void AddAt(std::int32_t kind, const std::string& name, double raHours, double paDeg = 0) {
    auto obs = std::make_unique<core::Observation>(settings);
    obs->ObsType = kind;
    obs->name = name;
    obs->RA = raHours;
    obs->Dec = 10;
    obs->PA = paDeg;
    obs->StartJD = LocalJD(20 + plan.Count());
    obs->AddFilterSet("L", 60, 1, 2);
    ASSERT_TRUE(plan.AddObservation(std::move(obs), false)) << name;
  }

  /// Exports to `file` in the test folder, with both of the plan's flags set; what the user was
  /// told is in `prompter`.
  bool Export(const std::string& file = "night.rtml") {
    plan.PlanChanged = plan.PendingEdits = true;
    return exporter.ExportRtml((root / file).string());
  }
  std::string Bytes(const std::string& file = "night.rtml") const {
    return text::ReadFileBytes(root / file);
  }
  /// An existing document at the path, to show that it survives.
  void PutOld(const std::string& file = "night.rtml") {
    std::ofstream(root / file, std::ios::binary) << "old";
  }
  void ExpectNothingDone(const std::string& message) {
    EXPECT_EQ(prompter.Texts(), std::vector<std::string>{message});
    for (const auto& said : prompter.said) EXPECT_EQ(said.icon, core::MsgIcon::Exclamation);
    EXPECT_EQ(Bytes(), "old");
    EXPECT_TRUE(editor.opened.empty());
    EXPECT_TRUE(plan.PlanChanged);
    EXPECT_TRUE(plan.PendingEdits);
  }

  fs::path root = TestRoot("rtml_export_");
  Dialog dialog;
  Editor editor;
  RtmlExport exporter{plan,
                      prompter,
                      dialog,
                      editor,
                      context,
                      root / "profile.xml",
                      {{(root / "in.rtml").string(), "the input"}}};
};

// With a field rotator every target carries its angle: 360 is written as 0, 359.9 as it is.
// A description cannot give 360 (the dialogs refuse it), so the plan is built here.
TEST_F(RtmlExportTest, RotatorAnglesGolden) {
  settings.HasRotator = true;
  AddAt(core::kObsCoordinates, "Full turn", 1.5, 360);
  AddAt(core::kObsCoordinates, "Almost", 2.25, 359.9);
  ASSERT_TRUE(Export());
  EXPECT_BYTES(Golden("rtml_rotator.rtml"), Bytes());
}

TEST_F(RtmlExportTest, AWrittenDocumentIsOpenedAndThePlanCountsAsSaved) {
  AddAt(core::kObsCoordinates, "M 1", 5.5);
  PutOld();
  ASSERT_TRUE(Export());
  EXPECT_EQ(dialog.shown, 1);
  EXPECT_EQ(Bytes(), RenderRtml(plan, dialog.choices, context));
  EXPECT_EQ(editor.opened, std::vector<std::string>{(root / "night.rtml").string()});  // no wait
  EXPECT_TRUE(prompter.said.empty());
  EXPECT_FALSE(plan.PlanChanged);
  EXPECT_FALSE(plan.PendingEdits);
  // Without a rotator no target carries an angle.
  EXPECT_EQ(Bytes().find("PositionAngle"), std::string::npos);
}

TEST_F(RtmlExportTest, CancelWritesNothing) {
  AddAt(core::kObsCoordinates, "M 1", 5.5);
  PutOld();
  dialog.choices.Answer = 2;
  EXPECT_FALSE(Export());
  EXPECT_EQ(dialog.shown, 1);
  EXPECT_TRUE(prompter.said.empty());
  EXPECT_EQ(Bytes(), "old");
  EXPECT_TRUE(editor.opened.empty());
  EXPECT_TRUE(plan.PlanChanged);
  EXPECT_TRUE(plan.PendingEdits);
}

// Kinds the description cannot hold, and what Tabbrin refuses: shown with their texts, the file
// and the plan untouched.
TEST_F(RtmlExportTest, RefusalsAndTabbrinErrors) {
  struct Case {
    std::int32_t kind;
    double raHours;
    const char* message;  // the whole message, or its start for Tabbrin's schema check
    bool prefix = false;
  } const cases[] = {
      {core::kObsDomeControl, 0,
       "Dome control targets not supported in Scheduler. Remove target T2 and try again."},
      {core::kObsChill, 0,
       "Imager temperature control targets not supported in Scheduler. Remove target T2 and try "
       "again."},
      // An RA that reads 24 h is 360 degrees, outside Tabbrin's range.
      {core::kObsCoordinates, 24,
       "RTML.Request.Target.Coordinates.RightAscension is out of range."},
      // An imported dome-open step has no position element, which the schema requires.
      {core::kObsDomeOpen, 0, "XML is invalid at line ", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    plan.Clear();
    prompter.said.clear();
    AddAt(core::kObsMajorPlanet, "T1", 0);
    AddAt(c.kind, "T2", c.raHours);
    PutOld();
    EXPECT_FALSE(Export());
    ASSERT_EQ(prompter.said.size(), 1u);
    if (c.prefix) {
      EXPECT_EQ(prompter.said[0].text.rfind(c.message, 0), 0u) << prompter.said[0].text;
      prompter.said[0].text = c.message;
    }
    ExpectNothingDone(c.message);
  }
  // A plan with no rows makes a document without requests, which the schema refuses.
  plan.Clear();
  EXPECT_THROW(RenderRtml(plan, dialog.choices, context), AutomationError);
}

TEST_F(RtmlExportTest, FilesThatCannotBeWrittenOrMustNotBe) {
  AddAt(core::kObsCoordinates, "M 1", 5.5);
  PutOld();
  fs::permissions(root / "night.rtml", fs::perms::owner_read);
  EXPECT_FALSE(Export());
  fs::permissions(root / "night.rtml", fs::perms::owner_read | fs::perms::owner_write);
  ExpectNothingDone("The RTML document was not saved.\r\nCannot write \"" +
                    (root / "night.rtml").string() + "\": the file is read-only");

  // The profile and the caller's inputs are refused before the dialog is shown.
  for (const auto& [file, what] :
       {std::pair{"profile.xml",
                  "the observatory profile (\"" + (root / "profile.xml").string() + "\")"},
        std::pair{"in.rtml", std::string("the input")}}) {
    SCOPED_TRACE(file);
    prompter.said.clear();
    PutOld(file);
    dialog.shown = 0;
    EXPECT_FALSE(Export(file));
    EXPECT_EQ(dialog.shown, 0);
    EXPECT_EQ(prompter.Texts(), std::vector<std::string>{"The RTML document cannot take the file "
                                                         "name of " +
                                                         what + ". Choose another name."});
    EXPECT_EQ(Bytes(file), "old");
  }
}

TEST(RtmlDialogRules, OkEnablingAndMinimumAltitude) {
  struct Ok {
    const char *observer, *project;
    bool single;
    const char* plan;
    bool enabled;
  } const oks[] = {
      {"ann", "p", false, "n/a", true},   {" ann ", " p ", false, "", true},
      {"  ", "p", false, "n/a", false},   {"ann", "", false, "n/a", false},
      {"ann", "p", true, "Autumn", true}, {"ann", "p", true, "   ", false},
  };
  for (const Ok& c : oks) {
    EXPECT_EQ(RtmlOkEnabled(c.observer, c.project, c.single, c.plan), c.enabled)
        << c.observer << "|" << c.project << "|" << c.single << "|" << c.plan;
  }
  struct MinAlt {
    const char* text;
    std::optional<double> degrees;
    std::string_view warning;
  } const alts[] = {
      {"0", 0.0, ""},
      {"90", 90.0, ""},
      {" 30.5 ", 30.5, ""},
      {"abc", std::nullopt, kMinAltNotANumber},
      {"", std::nullopt, kMinAltNotANumber},
      {"-1", std::nullopt, kMinAltOutOfRange},
      {"90.5", std::nullopt, kMinAltOutOfRange},
  };
  for (const MinAlt& c : alts) {
    const RtmlMinAltCheck check = CheckRtmlMinAlt(c.text);
    EXPECT_EQ(check.Degrees, c.degrees) << c.text;
    EXPECT_EQ(check.Warning, c.warning) << c.text;
  }
}

}  // namespace
}  // namespace korvo::files::testing
