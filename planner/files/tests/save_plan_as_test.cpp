// "Save Plan As...": checks, dialogs, portability, the files written and the hand-over.

#include "planner/files/save_plan_as.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "planner/app/startup.h"
#include "planner/files/tests/fixture.h"
#include "planner/profile/config.h"
#include "platform/text/text.h"

namespace korvo::files::testing {
namespace {

namespace fs = std::filesystem;
using core::kObsDeepSky;

// Keeps every request and answers from the queue in order. Once the queue is empty it returns
// nullopt, which the saver treats as a cancelled dialog: with no answers queued, Save returns
// false and writes nothing.
class ScriptedChooser final : public FileChooser {
 public:
  std::optional<std::string> ChooseSaveFile(const FileDialogRequest& r) override {
    requests.push_back(r);
    if (answers.empty()) return std::nullopt;
    auto answer = answers.front();
    answers.pop_front();
    return answer;
  }
  std::deque<std::optional<std::string>> answers;
  std::vector<FileDialogRequest> requests;
};

// One object serves all four services and logs into one list, so tests can check the order of
// calls across them. Comments returns an empty text, and the RTML export always reports success.
struct Recorder final : CommentSource, DocumentOpener, PostSaveHandOver, RtmlExporter {
  std::string Comments() override {
    log.push_back("comments");
    return "";
  }
  void OpenDocument(const std::string& path, bool offset, bool wait) override {
    log.push_back("open " + path + (offset ? " offset" : "") + (wait ? " wait" : ""));
  }
  void UploadPlan(const std::string& path) override { log.push_back("upload " + path); }
  void RunNow(const std::string& path) override { log.push_back("run-now " + path); }
  bool ExportRtml(const std::string& path) override {
    log.push_back("rtml " + path);
    return true;
  }
  std::vector<std::string> log;
};

class SavePlanAsTest : public PlanFixture {
 protected:
  // Static because the member initializer of root calls it before the constructor body runs. The
  // name holds the test name and pid. Plans is the default plans folder and Elsewhere is a folder
  // outside it.
  static fs::path MakeRoot() {
    const fs::path root =
        fs::path(::testing::TempDir()) /
        ("save_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
         "_" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "Plans");
    fs::create_directories(root / "Elsewhere");
    return root;
  }

  SavePlanAsTest() {
    startup.DefaultPlansFolder = (root / "Plans").string();
    startup.LastPlansFolder = startup.DefaultPlansFolder;
    startup.KorvoPresent = true;
    settings.HasFilters = true;
  }
  ~SavePlanAsTest() override { fs::remove_all(root); }

  void AddM51() { Add(kObsDeepSky, "M 51", LocalJD(20), {{"L", 60, 1, 3}}); }
  // Both the setting and the plan's dusk and dawn flags are needed for a flat plan to be written.
  // With only the setting on, no flat plan appears (NoPortabilityQuestionWithoutFlats).
  void WithFlats() {
    settings.EnableFlatPlans = true;
    plan.DuskFlats = plan.DawnFlats = true;
  }
  std::string In(const char* folder, const char* name) { return (root / folder / name).string(); }
  // A new PlanSaver is built on every call, so state such as queued answers lives only in the
  // fixture. The recorder fills four service slots, and the options are moved in.
  bool Save(SaveOptions options = {}) {
    PlanSaver saver(plan, config, startup, prompter,
                    SaveServices{chooser, recorder, recorder, recorder, recorder}, context,
                    std::move(options));
    return saver.SavePlanAs();
  }
  /// Makes the profile file exist, as the planner's start-up does.
  fs::path ProfileFile() {
    // Called only so the profile file gets created; the value it reads is ignored.
    config.GetProfile("Tessary", "LastPlansFolder", "");
    return config.ProfilePath();
  }
  /// Old bytes in the plan and its flat plan beside it.
  void OldFiles() {
    // Known old contents let the failure tests prove that a failed save leaves both files
    // untouched.
    std::ofstream(In("Plans", "night.txt"), std::ios::binary) << "old plan";
    std::ofstream(In("Plans", "night-flats.txt"), std::ios::binary) << "old flats";
  }
  void ExpectOldFiles() {
    EXPECT_EQ(text::ReadFileBytes(In("Plans", "night.txt")), "old plan");
    EXPECT_EQ(text::ReadFileBytes(In("Plans", "night-flats.txt")), "old flats");
    // The folder is listed as well, so a temporary or partial file left by a failed save shows up
    // as an extra name.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(root / "Plans"))
      names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"night-flats.txt", "night.txt"}));
  }

  // root must be declared before config, whose initializer uses it; members are built in
  // declaration order.
  fs::path root = MakeRoot();
  profile::Config config{root / "ActiveProfile.xml", prompter};
  core::StartupState startup;
  ScriptedChooser chooser;
  Recorder recorder;
};

TEST_F(SavePlanAsTest, ChecksBeforeTheDialogLeaveEverythingAlone) {
  // An empty plan is refused first.
  EXPECT_FALSE(Save());
  EXPECT_EQ(prompter.Texts(), std::vector<std::string>{"No targets in plan."});

  settings.DisableTiming = false;
  // 31/1440 of a day is 31 minutes in the past, one minute beyond the 30-minute limit. This check
  // only applies with timing on.
  Add(kObsDeepSky, "M 1", time.NowJD() - 31.0 / 1440, {{"L", 60, 1, 1}});
  prompter.said.clear();
  EXPECT_FALSE(Save());
  EXPECT_EQ(prompter.Texts(),
            std::vector<std::string>{"Plan starts more than 30 min. in the past."});
  EXPECT_TRUE(chooser.requests.empty());
}

TEST_F(SavePlanAsTest, CharactersThePlanFileCannotHoldAreToldBeforeWriting) {
  // Only the name's character is outside Windows-1252; the image folder's "ö" fits. The message
  // therefore lists only the target, and the save still succeeds, with "?" written in place of the
  // character.
  Add(kObsDeepSky, "\xCE\xA9 Cen", LocalJD(20), {{"L", 60, 1, 3}});  // "Ω Cen"
  plan.At(0).ImageDir = "Bilder/K\xC3\xB6rper";                      // "ö" is Windows-1252
  chooser.answers = {In("Plans", "night.txt")};
  ASSERT_TRUE(Save());
  ASSERT_EQ(prompter.said.size(), 1u);
  EXPECT_EQ(prompter.said[0].text,
            "The plan file is 8-bit text: these characters are written as \"?\", and Korvo may "
            "not find what they name. Change them and save again if that matters.\r\nTarget "
            "\xCE\xA9 Cen: \"\xCE\xA9\" (" +
                text::CodePointName("\xCE\xA9") + ")");
  EXPECT_EQ(prompter.said[0].icon, core::MsgIcon::Exclamation);
  EXPECT_NE(text::ReadFileBytes(In("Plans", "night.txt")).find("? Cen"), std::string::npos);
}

TEST_F(SavePlanAsTest, AnEntryWithoutImagesIsSelectedAndRefused) {
  AddM51();
  // The entry with no image sets is at row 1; the calibration entry after it is exempt. Save moves
  // the selection from row 0 to the refused entry.
  Add(kObsDeepSky, "M 101", LocalJD(21), {});
  AddCal(60, 1, 10, "Dark (10x60sec@bin1)", LocalJD(22));  // calibration needs no image sets
  plan.Select(0);
  EXPECT_FALSE(Save());
  EXPECT_EQ(plan.SelectedRow(), 1);
  EXPECT_EQ(prompter.Texts().back(),
            "You haven't specified any images to be taken for M 101.\r\nAdd images or delete it.");
  EXPECT_TRUE(chooser.requests.empty());
}

TEST_F(SavePlanAsTest, PendingEditsAskFirst) {
  AddM51();
  plan.PendingEdits = true;
  // Queues a No for the question about unsaved edits; saving stops before any file dialog.
  prompter.Answer(false);
  EXPECT_FALSE(Save());
  EXPECT_EQ(prompter.said.back().text,
            "Unsaved image set changes to M 51 will be lost. Are you sure you want to create your "
            "plan now?\r\nAnswer No and click Update to save changes.");
  EXPECT_TRUE(chooser.requests.empty());
}

TEST_F(SavePlanAsTest, CancelledDialogWritesNothing) {
  AddM51();
  EXPECT_FALSE(Save());
  ASSERT_EQ(chooser.requests.size(), 1u);
  const FileDialogRequest& r = chooser.requests[0];
  EXPECT_EQ(r.Title, "Save Korvo Observing Plan");
  EXPECT_EQ(r.DefaultExt, ".txt");
  EXPECT_EQ(r.FileName, "");
  EXPECT_EQ(r.Filter, "Korvo Plans (*.txt)|*.txt|RTML Files (*.rtml)|*.rtml|All Files (*.*)|*.*");
  EXPECT_EQ(r.InitialFolder, startup.DefaultPlansFolder);
  // Not even the comments were fetched: a cancel happens before anything is gathered for writing.
  EXPECT_TRUE(recorder.log.empty());
  EXPECT_TRUE(fs::is_empty(root / "Plans"));
}

TEST_F(SavePlanAsTest, FlatPlanInThePlansFolderIsReferencedByName) {
  AddM51();
  WithFlats();
  chooser.answers = {In("Plans", "night.txt")};
  ASSERT_TRUE(Save());
  EXPECT_BYTES(Golden("flats_in_plans_folder.txt"), text::ReadFileBytes(In("Plans", "night.txt")));
  EXPECT_TRUE(fs::exists(In("Plans", "night-flats.txt")));
  EXPECT_TRUE(prompter.said.empty());
}

TEST_F(SavePlanAsTest, FlatPlanOutsideThePlansFolderAsksAndIsReferencedByPath) {
  AddM51();
  WithFlats();
  prompter.Answer(true);
  chooser.answers = {In("Elsewhere", "night.txt")};
  ASSERT_TRUE(Save());
  ASSERT_EQ(prompter.said.size(), 1u);
  EXPECT_EQ(prompter.said[0].text,
            "Saving this observing plan plan outside your Korvo Plans folder will make it "
            "non-portable. Are you sure you want to do this?");
  std::string golden = Golden("flats_outside_plans_folder.txt");
  const std::string folder = (root / "Elsewhere").string();
  // 8 is the length of "@FOLDER@". The golden file cannot hold the absolute temporary folder,
  // which differs on every run.
  for (auto at = golden.find("@FOLDER@"); at != std::string::npos; at = golden.find("@FOLDER@")) {
    golden.replace(at, 8, folder);
  }
  EXPECT_BYTES(golden, text::ReadFileBytes(In("Elsewhere", "night.txt")));
  EXPECT_TRUE(fs::exists(In("Elsewhere", "night-flats.txt")));
}

TEST_F(SavePlanAsTest, NoToThePortabilityQuestionReturnsToTheDialog) {
  AddM51();
  WithFlats();
  prompter.Answer(false);
  // The No sends the user back to the dialog. The second answer, inside Plans, is taken without a
  // question, so Save still returns true.
  chooser.answers = {In("Elsewhere", "night.txt"), In("Plans", "night.txt")};
  ASSERT_TRUE(Save());
  EXPECT_EQ(chooser.requests.size(), 2u);
  EXPECT_FALSE(fs::exists(In("Elsewhere", "night.txt")));
  EXPECT_TRUE(fs::exists(In("Plans", "night.txt")));
}

TEST_F(SavePlanAsTest, NoPortabilityQuestionWithoutFlats) {
  AddM51();
  settings.EnableFlatPlans = true;  // enabled, but this plan asks for no flats
  chooser.answers = {In("Elsewhere", "night.txt")};
  ASSERT_TRUE(Save());
  EXPECT_TRUE(prompter.said.empty());
  EXPECT_FALSE(fs::exists(In("Elsewhere", "night-flats.txt")));
}

TEST_F(SavePlanAsTest, SpecifiedFlatPlanName) {
  AddM51();
  WithFlats();
  settings.SpecifyFlatPlans = true;
  // The flat dialog is answered three times in effect: f1 draws the question and a No, which
  // reopens the flat dialog; f2 draws a Yes. So only f2 is written.
  prompter.Answer(false);  // not outside the plans folder
  prompter.Answer(true);   // well, yes
  chooser.answers = {In("Elsewhere", "night.txt"), In("Elsewhere", "f1.txt"),
                     In("Elsewhere", "f2.txt")};
  ASSERT_TRUE(Save());
  // The plan itself is not asked about: only its flat plan decides portability.
  ASSERT_EQ(chooser.requests.size(), 3u);
  const FileDialogRequest& r = chooser.requests[1];
  EXPECT_EQ(r.Title, "Save Korvo Auto-Flat Plan");
  // The suggested flat name is the plan's stem plus "-flats.txt", even though the plan went to
  // Elsewhere.
  EXPECT_EQ(r.FileName, "night-flats.txt");
  EXPECT_EQ(r.Filter, "Korvo Flat Plans (*.txt)|*.txt|All Files (*.*)|*.*");
  EXPECT_EQ(r.InitialFolder, startup.DefaultPlansFolder);
  EXPECT_EQ(prompter.said[0].text,
            "Saving the flat plan outside your Korvo Plans folder will make your observing plan "
            "non-portable. Are you sure you want to do this?");
  EXPECT_FALSE(fs::exists(In("Elsewhere", "f1.txt")));
  EXPECT_TRUE(fs::exists(In("Elsewhere", "f2.txt")));
  const std::string bytes = text::ReadFileBytes(In("Elsewhere", "night.txt"));
  // A flat plan outside the plans folder is referenced by its full path, after a warning comment
  // line.
  EXPECT_NE(bytes.find(";WARNING: The following file path/name is not portable.\r\n#duskflats " +
                       In("Elsewhere", "f2.txt") + "  ;"),
            std::string::npos);
}

TEST_F(SavePlanAsTest, AFlatPlanCannotTakeThePlansOwnName) {
  AddM51();
  WithFlats();
  settings.SpecifyFlatPlans = true;
  const std::string planFile = In("Plans", "night.txt");
  // The second answer names the plan file again through a "." segment and is still refused, so
  // names are compared as resolved paths, not as strings. The third answer is accepted.
  chooser.answers = {planFile, (root / "Plans" / "." / "night.txt").string(),
                     In("Plans", "night-flats.txt")};
  ASSERT_TRUE(Save());
  EXPECT_EQ(chooser.requests.size(), 3u);
  EXPECT_EQ(prompter.Texts(),
            std::vector<std::string>{
                "The flat plan cannot take the observing plan's file name. Choose another name."});
  const std::string bytes = text::ReadFileBytes(planFile);
  EXPECT_NE(bytes.find("#duskflats night-flats.txt  ;"), std::string::npos);
  // The flat plan names the plan it belongs to by file name.
  EXPECT_NE(text::ReadFileBytes(In("Plans", "night-flats.txt")).find("; From:     night.txt"),
            std::string::npos);
}

TEST_F(SavePlanAsTest, CancelledFlatDialogStillWritesThePlanWithoutAReference) {
  AddM51();
  WithFlats();
  settings.SpecifyFlatPlans = true;
  // Only the plan's answer is queued, so the flat dialog is cancelled. The plan is still written
  // and Save returns true, with both flat lines holding no file name.
  chooser.answers = {In("Plans", "night.txt")};
  ASSERT_TRUE(Save());
  const std::string bytes = text::ReadFileBytes(In("Plans", "night.txt"));
  EXPECT_NE(bytes.find("#duskflats    ; Acquire flat fields at dusk\r\n"), std::string::npos);
  EXPECT_NE(bytes.find("#dawnflats    ; Acquire flat fields at dawn\r\n"), std::string::npos);
}

TEST_F(SavePlanAsTest, ChosenFolderIsRememberedInTheProfile) {
  AddM51();
  chooser.answers = {In("Elsewhere", "night.txt")};
  ASSERT_TRUE(Save());
  EXPECT_EQ(startup.LastPlansFolder, (root / "Elsewhere").string());
  // Reading a new Config from the same file shows that the folder reached the disk, not only the
  // in-memory state.
  profile::Config reread(root / "ActiveProfile.xml", prompter);
  EXPECT_EQ(reread.GetProfile("Tessary", "LastPlansFolder", ""), (root / "Elsewhere").string());
}

TEST_F(SavePlanAsTest, RtmlNamesGoToTheExportAndNothingElse) {
  AddM51();
  WithFlats();
  // The name ends in .txt but holds .rtml, and it still goes to the export alone: no comments, no
  // plan or flat file, no question.
  chooser.answers = {In("Elsewhere", "a.rtml.txt")};
  ASSERT_TRUE(Save());
  EXPECT_EQ(recorder.log, std::vector<std::string>{"rtml " + In("Elsewhere", "a.rtml.txt")});
  EXPECT_TRUE(prompter.said.empty());  // no portability question for RTML
  EXPECT_TRUE(fs::is_empty(root / "Elsewhere"));
}

TEST_F(SavePlanAsTest, TooManyCombinationsWritesNeitherFile) {
  settings.HasRotator = true;
  WithFlats();
  // Six targets, each with 20 image sets of binning 1 to 20 and its own PA under a rotator. This
  // exceeds the combination limit after the dialog was answered, and before any file is written.
  for (int t = 0; t < 6; ++t) {
    std::vector<ImageSet> sets;
    for (std::int16_t b = 1; b <= 20; ++b) sets.push_back({"L", 1, b, 1});
    Add(kObsDeepSky, "T" + std::to_string(t), LocalJD(18, t), sets).PA = t;
  }
  chooser.answers = {In("Plans", "night.txt")};
  EXPECT_FALSE(Save());
  EXPECT_EQ(prompter.Texts(),
            std::vector<std::string>{"Too many combinations of filter/binning/PA"});
  EXPECT_TRUE(fs::is_empty(root / "Plans"));
  EXPECT_TRUE(plan.PlanChanged);
}

TEST_F(SavePlanAsTest, AFileThatCannotBeWrittenIsReportedAndThePlanStaysUnsaved) {
  AddM51();
  // The folder Missing does not exist, so opening the plan file fails.
  chooser.answers = {In("Missing", "night.txt")};
  EXPECT_FALSE(Save());
  ASSERT_EQ(prompter.said.size(), 1u);
  // rfind at position 0 is a starts-with check. The rest of the message depends on the system's
  // error text.
  EXPECT_EQ(prompter.said[0].text.rfind("The plan was not saved.\r\n", 0), 0u);
  EXPECT_EQ(prompter.said[0].icon, core::MsgIcon::Exclamation);
  EXPECT_TRUE(plan.PlanChanged);
  // Comments were gathered before the write, but no hand-over followed the failure.
  EXPECT_EQ(recorder.log, std::vector<std::string>{"comments"});
}

// The profile is our own input: neither plan may be written over it. The dialog that chose it
// comes back, and nothing is written until a free name is chosen.
TEST_F(SavePlanAsTest, NeitherPlanTakesTheProfilesName) {
  AddM51();
  WithFlats();
  const fs::path profileFile = ProfileFile();
  const std::string clash = "cannot take the file name of the observatory profile (\"" +
                            profileFile.string() + "\"). Choose another name.";
  // Beside the plan the flat plan would be named like the profile.
  fs::create_symlink(profileFile, root / "Plans" / "link-flats.txt");
  struct Case {
    const char* what;
    bool specify;
    std::vector<std::optional<std::string>> answers;
    std::string message;
  } const cases[] = {
      {"plan over the profile",
       false,
       {profileFile.string(), In("Plans", "night.txt")},
       "The observing plan " + clash},
      {"flat plan beside the plan over the profile",
       false,
       {In("Plans", "link.txt"), In("Plans", "night.txt")},
       "The flat plan " + clash},
      {"chosen flat plan over the profile",
       true,
       {In("Plans", "night.txt"), profileFile.string(), In("Plans", "night-flats.txt")},
       "The flat plan " + clash},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(In("Plans", "night.txt"));
    fs::remove(In("Plans", "night-flats.txt"));
    settings.SpecifyFlatPlans = c.specify;
    prompter.said.clear();
    chooser.requests.clear();
    // Each refused name brings the same dialog back. The last answer of each case is free, so the
    // request count equals the answer count.
    chooser.answers.assign(c.answers.begin(), c.answers.end());
    ASSERT_TRUE(Save());
    EXPECT_EQ(prompter.Texts(), std::vector<std::string>{c.message});
    EXPECT_EQ(chooser.requests.size(), c.answers.size());
    EXPECT_TRUE(fs::exists(In("Plans", "night.txt")));
    EXPECT_TRUE(fs::exists(In("Plans", "night-flats.txt")));
    // Still the profile: it loads, and no plan text reached it.
    const std::string profileBytes = text::ReadFileBytes(profileFile);
    EXPECT_EQ(profileBytes.find("; This plan was generated"), std::string::npos);
    EXPECT_EQ(profileBytes.find("Korvo Auto-Flat Plan"), std::string::npos);
  }
  // The link itself was not replaced by a plan file.
  EXPECT_TRUE(fs::is_symlink(root / "Plans" / "link-flats.txt"));
}

TEST_F(SavePlanAsTest, ProtectedFilesAreRefusedLikeTheProfile) {
  AddM51();
  const std::string input = In("Elsewhere", "night.json");
  std::ofstream(input) << "{}";
  chooser.answers = {input};
  // The Protected entry's text is put into the refusal message. After the refusal the dialog
  // returns, the queue is empty, and that cancel makes Save return false.
  EXPECT_FALSE(Save({.Protected = {{input, "the plan description (\"night.json\")"}}}));
  EXPECT_EQ(prompter.Texts(),
            std::vector<std::string>{"The observing plan cannot take the file name of the plan "
                                     "description (\"night.json\"). Choose another name."});
  EXPECT_EQ(text::ReadFileBytes(input), "{}");
}

// A disk that fills while the plan is written: the flat plan written just before must not stay
// beside the old plan.
TEST_F(SavePlanAsTest, AFullDiskLeavesBothOldFiles) {
  AddM51();
  WithFlats();
  // 4000 characters push the plan past the 3000-byte limit set below, while the flat plan, written
  // first, stays under it.
  plan.At(0).name = std::string(4000, 'M');  // the plan outgrows the limit, the flat plan not
  OldFiles();
  chooser.answers = {In("Plans", "night.txt")};
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  // Ignoring SIGXFSZ makes a write beyond the limit fail with an error instead of ending the
  // process.
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  small.rlim_cur = 3000;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool saved = Save();
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_FALSE(saved);
  EXPECT_EQ(prompter.Texts(),
            std::vector<std::string>{"The plan was not saved.\r\nCannot write \"" +
                                     In("Plans", "night.txt") +
                                     "\": it would be larger than the file size limit of this "
                                     "session (ulimit -f)"});
  ExpectOldFiles();
  EXPECT_TRUE(plan.PlanChanged);
}

// Faults injected into each step of the two-file save: the message names the file that failed,
// in the order the files are written, and the folder holds both old files.
struct InjectedFault {
  // Static members let Hook, passed as a plain function pointer, read the current case without
  // captures.
  static inline std::string step, target;
  static int Hook(std::string_view s, const fs::path& t) {
    // Returns EIO only for the chosen step on the chosen file name, and 0 (no error) otherwise.
    return s == step && t.filename() == target ? EIO : 0;
  }
};

TEST_F(SavePlanAsTest, AFailedStepLeavesBothOldFilesAndNamesTheFile) {
  AddM51();
  WithFlats();
  struct Case {
    const char* step;
    const char* target;
    const char* what;
  } const cases[] = {
      {"write", "night-flats.txt", "flat plan"},  {"write", "night.txt", "plan"},
      {"commit", "night-flats.txt", "flat plan"}, {"commit", "night.txt", "plan"},
      {"exchange", "night.txt", "plan"},
  };
  // The hook stays installed for every case. All checks in the loop are EXPECTs, so the reset
  // after the loop is always reached.
  text::testing::SetFaultHook(&InjectedFault::Hook);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.step) + " " + c.target);
    OldFiles();
    prompter.said.clear();
    recorder.log.clear();
    InjectedFault::step = c.step;
    InjectedFault::target = c.target;
    chooser.answers = {In("Plans", "night.txt")};
    EXPECT_FALSE(Save());
    // "Input/output error" is the system's text for EIO. The message names whichever file failed,
    // the flat plan or the plan.
    EXPECT_EQ(prompter.Texts(),
              std::vector<std::string>{"The " + std::string(c.what) +
                                       " was not saved.\r\nCannot write \"" +
                                       In("Plans", c.target) + "\": Input/output error"});
    EXPECT_EQ(recorder.log, std::vector<std::string>{"comments"});  // no hand-over
    ExpectOldFiles();
  }
  text::testing::SetFaultHook(nullptr);
}

TEST_F(SavePlanAsTest, APlanStreamGetsThePlanAndTheFlatPlanItsFile) {
  AddM51();
  WithFlats();
  std::ostringstream out;
  chooser.answers = {In("Plans", "night-flats.txt")};
  // With a stream for the plan there is no plan dialog. The single answer names the flat plan, and
  // the flat plan records "standard output" as its source.
  ASSERT_TRUE(Save({.PlanStream = &out}));
  ASSERT_EQ(chooser.requests.size(), 1u);  // the flat dialog only
  EXPECT_EQ(chooser.requests[0].Title, "Save Korvo Auto-Flat Plan");
  EXPECT_NE(out.str().find("#duskflats night-flats.txt  ;"), std::string::npos) << out.str();
  EXPECT_NE(text::ReadFileBytes(In("Plans", "night-flats.txt")).find("; From:     standard output"),
            std::string::npos);
  // Only the flat plan is opened and uploaded; the streamed plan has no file to hand over.
  EXPECT_EQ(recorder.log, (std::vector<std::string>{
                              "comments", "open " + In("Plans", "night-flats.txt") + " offset wait",
                              "upload " + In("Plans", "night-flats.txt")}));
  EXPECT_FALSE(plan.PlanChanged);
}

TEST_F(SavePlanAsTest, HandOverAfterBothFilesAreWritten) {
  struct Case {
    const char* what;
    bool korvoPresent;
    bool remote;
    int startDay;  // 5: tonight; 7: more than a day ahead
    bool runNow;
  } cases[] = {
      {"Korvo here, tonight", true, false, 5, true},
      {"no Korvo here", false, false, 5, false},
      {"remote observatory", true, true, 5, false},
      {"more than a day ahead", true, false, 7, false},
  };
  for (const Case& c : cases) {
    plan.Clear();
    recorder.log.clear();
    settings.DisableTiming = false;
    // A non-empty domain, user name and password mark the observatory as remote.
    settings.ObsDomain = c.remote ? "obs.example.org" : "";
    settings.ObsUsername = settings.ObsPassword = c.remote ? "x" : "";
    startup.KorvoPresent = c.korvoPresent;
    WithFlats();
    // A start tonight qualifies for run-now; one more than a day ahead does not.
    Add(kObsDeepSky, "M 51", LocalJD(20, 0, c.startDay), {{"L", 60, 1, 3}});
    plan.PlanChanged = true;
    const std::string planFile = In("Plans", "night.txt");
    const std::string flatFile = In("Plans", "night-flats.txt");
    chooser.answers = {planFile};
    ASSERT_TRUE(Save()) << c.what;
    std::vector<std::string> expected = {"comments"};
    // Run-now replaces opening and uploading the plan only when Korvo is present, the observatory
    // is not remote and the start is less than a day away. The flat plan is opened and uploaded
    // afterwards in every case.
    if (c.runNow) {
      expected.push_back("run-now " + planFile);
    } else {
      expected.push_back("open " + planFile + " wait");
      expected.push_back("upload " + planFile);
    }
    expected.push_back("open " + flatFile + " offset wait");
    expected.push_back("upload " + flatFile);
    EXPECT_EQ(recorder.log, expected) << c.what;
    EXPECT_FALSE(plan.PlanChanged) << c.what;
  }
}

}  // namespace
}  // namespace korvo::files::testing
