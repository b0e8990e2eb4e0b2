// The run-now hand-over against a stand-in Korvo on a private bus, and its dialog's labels.

#include "planner/files/run_now.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "planner/files/tests/fixture.h"
#include "platform/os/testing/private_bus.h"
#include "platform/text/text.h"

namespace korvo::files::testing {
namespace {

namespace fs = std::filesystem;
using core::kObsDeepSky;
using os::testing::PrivateBus;

// Each OpenDocument call becomes one string, the path followed by " offset" and/or " wait" when
// those flags are set. A test can then compare the whole order of opens with one vector: a plain
// open of /plans/a.txt is recorded as just "/plans/a.txt".
struct Opener final : DocumentOpener {
  void OpenDocument(const std::string& path, bool offset, bool wait) override {
    opened.push_back(path + (offset ? " offset" : "") + (wait ? " wait" : ""));
  }
  std::vector<std::string> opened;
};

// Returns the preset answer and keeps every label set it was given, so a test can steer the
// hand-over and count how often the dialog appeared. The tests use 6 where the plan is to be
// started (Yes) and 7 where it is only opened (No).
struct Dialog final : RunDialog {
  int Ask(const RunLabels& labels) override {
    shown.push_back(labels);
    return answer;
  }
  int answer = 6;
  std::vector<RunLabels> shown;
};

// Binary mode keeps CR LF unchanged, which the hand-over check needs. For a missing file the
// stream yields nothing and the result is empty, so it can be used in failure messages about files
// that should not exist.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class RunNowTest : public PlanFixture {
 protected:
  RunNowTest() {
    // The folder name holds the test name and the process id, so tests and concurrent runs never
    // share a folder; remove_all clears what an aborted earlier run left.
    root_ =
        fs::path(::testing::TempDir()) /
        ("runnow_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
         "_" + std::to_string(getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "KorvoPlans");
    // The caller's bus address is kept so the destructor can put the environment back as it was.
    const char* old = getenv("DBUS_SESSION_BUS_ADDRESS");
    if (old != nullptr) oldBus_ = old;
  }
  ~RunNowTest() override {
    // The bus lives in a folder under root_, so it is stopped before that tree is removed.
    bus_.reset();
    if (oldBus_) {
      setenv("DBUS_SESSION_BUS_ADDRESS", oldBus_->c_str(), 1);
    } else {
      unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
    fs::remove_all(root_);
  }

  /// A private bus; with `korvo`, the stand-in can be started on it (failing `fail`, if any).
  void StartBus(bool korvo, const std::string& fail = "") {
    PrivateBus::Options options;
    if (korvo) {
      // The program gets the log path, the plans folder and /opt/Korvo on its command line. The
      // Yes test expects LoadScript of /opt/Korvo/Scripts/AcquireImages.js, so scripts are looked
      // up under that last argument.
      std::string exec = std::string(KORVO_FAKE_KORVO) + " " + Log().string() + " " +
                         (root_ / "KorvoPlans").string() + " /opt/Korvo";
      if (!fail.empty()) exec += " --fail " + fail;
      // Without korvo no service is registered, so nothing answers on the bus: that is the "no
      // Korvo on the bus" case.
      options.Services = {{"Korvo.Util", exec}};
    }
    // A folder of its own each time: the service folder of an earlier bus still names Korvo.
    bus_.emplace(root_ / ("bus" + std::to_string(++buses_)), options);
    ASSERT_FALSE(bus_->Address().empty());
    // Overwriting (1) lets each new bus replace the address of the one before it within a test.
    setenv("DBUS_SESSION_BUS_ADDRESS", bus_->Address().c_str(), 1);
  }

  fs::path Log() const { return root_ / "korvo.log"; }
  fs::path HandOverFile() const { return root_ / "KorvoPlans" / "runplanonce.txt"; }

  /// Runs the hand-over for the plan file `plan` with the dialog answering `answer`.
  void RunNow(const std::string& plan, int answer = 6) {
    dialog.answer = answer;
    // Both flags are set first, so the two checks after the call show that RunNow clears them on
    // every path, including refusals and failures.
    plan_.PlanChanged = plan_.PendingEdits = true;
    InPlaceTransfer inPlace;
    RemoteObservatory remote(prompter, inPlace);
    KorvoHandOver handOver(plan_, settings, time, prompter, opener, &dialog, remote, 5000);
    handOver.RunNow(plan);
    EXPECT_FALSE(plan_.PlanChanged);
    EXPECT_FALSE(plan_.PendingEdits);
  }

  // Alias of the fixture's plan.
  core::Plan& plan_ = plan;
  fs::path root_;
  std::optional<std::string> oldBus_;
  std::optional<PrivateBus> bus_;
  // Counts buses, giving the folders bus1, bus2, … in StartBus.
  int buses_ = 0;
  Opener opener;
  Dialog dialog;
};

TEST_F(RunNowTest, YesWritesTheHandOverFileAndStartsTheScript) {
  StartBus(true);
  // The first start is two hours (2/24 of a day) from now, well within a day, so the dialog is
  // shown.
  Add(kObsDeepSky, "M 51", time.NowJD() + 2.0 / 24, {{"L", 60, 1, 3}});
  // The folder does not exist: only the path is handed over, and its non-ASCII "ä" tests the
  // encoding.
  const std::string plan = (root_ / "Pläne" / "night.txt").string();
  RunNow(plan);

  // gtest only evaluates the streamed text when the check fails, so front() is never called on an
  // empty list.
  EXPECT_TRUE(prompter.said.empty()) << prompter.Texts().front();
  EXPECT_TRUE(opener.opened.empty());
  // One line, Windows-1252 ("ä" is E4), CR LF.
  EXPECT_EQ(ReadAll(HandOverFile()), text::Utf8ToCp1252(plan) + "\r\n");
  // The raw byte is checked directly, so a wrong conversion cannot pass just because both sides
  // use the same function.
  EXPECT_NE(ReadAll(HandOverFile()).find("Pl\xE4ne"), std::string::npos);
  // The whole log is compared, so order matters: three preference reads lead to the plans folder,
  // then the application path, and only then LoadScript and RunScript.
  EXPECT_EQ(ReadAll(Log()),
            "get Korvo.Util Prefs\n"
            "get Korvo.Prefs LocalUser\n"
            "get Korvo.LocalUser DefaultPlanDir\n"
            "get Korvo.Application path\n"
            "call Korvo.Util LoadScript /opt/Korvo/Scripts/AcquireImages.js\n"
            "call Korvo.Util RunScript\n");
}

TEST_F(RunNowTest, FailuresAreToldAfterRunFailed) {
  struct Case {
    const char* name;
    bool korvo;
    const char* fail;
    const char* plan;    // file name of the plan
    const char* starts;  // the message's start
    const char* holds;   // a piece the message holds
    bool written;        // the hand-over file was written
  } const cases[] = {
      // A failure after the hand-over file was written removes it again.
      {"LoadScript fails", true, "LoadScript", "night.txt", "Run failed: ", "Script file not found",
       false},
      {"RunScript fails", true, "RunScript", "night.txt", "Run failed: ", "Script file not found",
       false},
      {"Prefs fails", true, "Prefs", "night.txt", "Run failed: ", "Script file not found", false},
      {"no Korvo on the bus", false, "", "night.txt",
       "Korvo is not running on this computer, so the plan was not started.", "", false},
      {"path outside Windows-1252", true, "", "Ωmega.txt", "Run failed: ", "U+03A9", false},
      {"path with a line break", true, "", "two\nlines.txt", "Run failed: ", "line break", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The previous bus is stopped before the next one starts, and the hand-over file and log are
    // removed, so each case starts clean. fs::remove on a missing file just returns false.
    bus_.reset();
    fs::remove(HandOverFile());
    fs::remove(Log());
    StartBus(c.korvo, c.fail);
    prompter.said.clear();
    opener.opened.clear();
    RunNow((root_ / c.plan).string());
    ASSERT_EQ(prompter.said.size(), 1u);
    EXPECT_TRUE(prompter.said[0].text.starts_with(c.starts)) << prompter.said[0].text;
    EXPECT_NE(prompter.said[0].text.find(c.holds), std::string::npos) << prompter.said[0].text;
    EXPECT_EQ(prompter.said[0].icon, core::MsgIcon::Exclamation);
    EXPECT_EQ(prompter.said[0].text.find("org.freedesktop"), std::string::npos)
        << "no D-Bus error names";
    // Every case expects no file. For the LoadScript and RunScript rows this shows that a file
    // written before the failure is deleted again.
    EXPECT_EQ(fs::exists(HandOverFile()), c.written);
    EXPECT_TRUE(opener.opened.empty()) << "a plan that was to run is not opened";
  }
}

TEST_F(RunNowTest, NoOrADialogNotShownOpensThePlanAndCallsNothing) {
  StartBus(true);
  // No: the plan opens in its viewer without waiting.
  Add(kObsDeepSky, "M 51", time.NowJD() + 2.0 / 24, {{"L", 60, 1, 3}});
  RunNow("/plans/a.txt", 7);
  // 25 hours ahead with timing on: no dialog at all.
  settings.DisableTiming = false;
  plan.Clear();
  Add(kObsDeepSky, "M 51", time.NowJD() + 25.0 / 24, {{"L", 60, 1, 3}});
  RunNow("/plans/b.txt", 6);
  EXPECT_EQ(opener.opened, (std::vector<std::string>{"/plans/a.txt", "/plans/b.txt"}));
  EXPECT_EQ(dialog.shown.size(), 1u);
  // The log is written by the service, so its absence means no call reached Korvo.
  EXPECT_FALSE(fs::exists(Log())) << ReadAll(Log());
  EXPECT_FALSE(fs::exists(HandOverFile()));
}

TEST_F(RunNowTest, LabelsFollowTheTimingSettingAndTheFirstStart) {
  struct Case {
    const char* name;
    bool disableTiming;
    double aheadHours;
    std::optional<std::string> imgStart;  // nothing: not shown
  } const cases[] = {
      {"timing disabled, far ahead", true, 40, "Imaging will start immediately."},
      {"23 hours ahead", false, 23, "Imaging will start at 16:00:00 (in 1380 minutes)"},
      {"just started", false, -0.5, "Imaging will start at 16:30:00 (in -30 minutes)"},
      {"a day ahead", false, 24, std::nullopt},
      {"25 hours ahead", false, 25, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    settings.DisableTiming = c.disableTiming;
    plan.Clear();
    Add(kObsDeepSky, "M 51", time.NowJD() + c.aheadHours / 24, {{"L", 60, 1, 3}});
    const std::optional<RunLabels> labels =
        RunDialogLabels(std::as_const(plan), c.disableTiming, time);
    ASSERT_EQ(labels.has_value(), c.imgStart.has_value());
    if (!labels) continue;
    EXPECT_EQ(labels->ImgStart, *c.imgStart);
    // The intro text depends only on the timing setting, not on how far ahead the start is.
    EXPECT_EQ(labels->Intro,
              c.disableTiming
                  ? "Is your first object in position? If so, you can have Korvo start your run "
                    "now."
                  : "Your plan is set to run tonight. If Korvo is ready to go, and you start your "
                    "plan now, Korvo will automatically wait for the start time of the first "
                    "target.");
  }
}

}  // namespace
}  // namespace korvo::files::testing
