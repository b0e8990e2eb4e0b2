// frmRun on its own (the ready box, the answer, state kept between showings) and behind the
// run-now hand-over (its labels, and no showing a day or more ahead).

#include "planner/ui/frm_run.h"

#include <gtest/gtest.h>
#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "planner/app/startup.h"
#include "planner/core/observation.h"
#include "planner/core/plan.h"
#include "planner/profile/config.h"
#include "planner/profile/settings.h"
#include "planner/time/testing/fixed_clock.h"
#include "planner/time/testing/scripted_prompter.h"
#include "planner/time/win32time.h"
#include "planner/ui/frm_main.h"
#include "planner/ui/services.h"
#include "ui_test_support.h"

namespace korvo::ui {
namespace {

using testing::WhenModalIs;

// The window services hold the leak checker's suppressions for the desktop libraries (font
// caches); this program links them as the planner does.
[[maybe_unused]] const char* const kVersion = VersionText();

const files::RunLabels kLabels{"Intro text", "Imaging will start immediately."};

class FrmRunTest : public ::testing::Test {
 protected:
  /// Shows the dialog; `act` runs once it is up.
  int AskAnd(std::function<void(frmRun*)> act) {
    WhenModalIs<frmRun>(std::move(act));
    return dialog.Ask(kLabels);
  }

  QApplication& app = testing::App();  // before any widget
  QWidget owner;
  frmRun& dialog = frmRun::Of(&owner);
};

TEST_F(FrmRunTest, NamesTextsAndYesWaitsForTheReadyBox) {
  EXPECT_EQ(dialog.windowTitle(), "Korvo Detected");
  EXPECT_EQ(dialog.objectName(), "frmRun");
  EXPECT_EQ(&frmRun::Of(&owner), &dialog) << "one dialog per owner";
  for (const char* name : {"lblIntro", "lblImgStart", "chkReady", "cmdYes", "cmdNo"}) {
    EXPECT_NE(dialog.findChild<QWidget*>(name), nullptr) << name;
  }
  EXPECT_EQ(dialog.lblQuestion->text(), "Would you like to start this plan in Korvo now?");
  EXPECT_EQ(dialog.chkReady->text(), "My observatory and Korvo are ready for imaging!");
  EXPECT_EQ(dialog.cmdYes->text(), "Yes");
  EXPECT_EQ(dialog.cmdNo->text(), "No");
  EXPECT_EQ(dialog.Answer(), 7);

  EXPECT_FALSE(dialog.cmdYes->isEnabled());
  dialog.chkReady->click();
  EXPECT_TRUE(dialog.cmdYes->isEnabled());
  dialog.chkReady->click();
  EXPECT_FALSE(dialog.cmdYes->isEnabled());
}

TEST_F(FrmRunTest, AnswersAndTheReadyBoxAreKeptBetweenShowings) {
  EXPECT_EQ(AskAnd([](frmRun* d) {
              EXPECT_EQ(d->lblIntro->text(), "Intro text");
              EXPECT_EQ(d->lblImgStart->text(), "Imaging will start immediately.");
              d->cmdYes->click();  // disabled: nothing happens
              d->chkReady->click();
              d->cmdYes->click();
            }),
            6);
  EXPECT_TRUE(dialog.isHidden());
  // Shown again: still ticked, Yes still enabled; closing the window after the earlier Yes
  // answers No.
  EXPECT_EQ(AskAnd([](frmRun* d) {
              EXPECT_TRUE(d->chkReady->isChecked());
              EXPECT_TRUE(d->cmdYes->isEnabled());
              d->close();
            }),
            7);
  EXPECT_EQ(AskAnd([](frmRun* d) { d->cmdNo->click(); }), 7);
  EXPECT_EQ(AskAnd([](frmRun* d) { d->cmdYes->click(); }), 6);
  EXPECT_EQ(AskAnd([](frmRun* d) { QTest::keyClick(d, Qt::Key_Escape); }), 7);
}

struct Opener final : files::DocumentOpener {
  void OpenDocument(const std::string& path, bool, bool) override { opened.push_back(path); }
  std::vector<std::string> opened;
};

TEST_F(FrmRunTest, TheHandOverShowsTheLabelsForTheFirstStart) {
  struct Case {
    const char* name;
    bool disableTiming;
    double aheadHours;
    const char* intro;  // nullptr: not shown, the plan opens
    const char* imgStart;
  } const cases[] = {
      {"timing disabled", true, 30,
       "Is your first object in position? If so, you can have Korvo start your run now.",
       "Imaging will start immediately."},
      {"23 hours ahead", false, 23,
       "Your plan is set to run tonight. If Korvo is ready to go, and you start your plan now, "
       "Korvo will automatically wait for the start time of the first target.",
       "Imaging will start at 23:00:00 (in 1380 minutes)"},
      {"25 hours ahead", false, 25, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    core::testing::ScriptedPrompter prompter;
    profile::ObservatorySettings settings;
    settings.DisableTiming = c.disableTiming;
    // The dialog's texts name the start, so this clock stays at 00:00 UTC.
    core::testing::FixedClock clock(core::Win32Time::JDToDate(2461041.5));
    core::testing::FixedTimeZone zone;
    core::Win32Time time(clock, zone, settings);
    time.RefreshTimeZone();
    core::Plan plan(settings, time, prompter, nullptr);
    auto obs = std::make_unique<core::Observation>(settings);
    obs->name = "M 42";
    obs->ObsType = core::kObsCoordinates;
    obs->RA = 5.588;
    obs->Dec = -5.39;
    obs->StartJD = time.NowJD() + c.aheadHours / 24;
    obs->AddFilterSet("", 60, 1, 3);
    ASSERT_TRUE(plan.AddObservation(std::move(obs), false));

    Opener opener;
    files::InPlaceTransfer inPlace;
    files::RemoteObservatory remote(prompter, inPlace);
    files::KorvoHandOver handOver(plan, settings, time, prompter, opener, &dialog, remote);
    bool shown = false;
    if (c.intro != nullptr) {
      WhenModalIs<frmRun>([&](frmRun* d) {
        shown = true;
        EXPECT_EQ(d->lblIntro->text().toStdString(), c.intro);
        EXPECT_EQ(d->lblImgStart->text().toStdString(), c.imgStart);
        d->cmdNo->click();
      });
    }
    handOver.RunNow("/plans/night.txt");
    EXPECT_EQ(shown, c.intro != nullptr);
    EXPECT_EQ(opener.opened, std::vector<std::string>{"/plans/night.txt"});
    EXPECT_FALSE(plan.PlanChanged);
  }
}

TEST(RunFromMainWindow, SavingWithKorvoHereOffersRunNowAndNoOpensThePlan) {
  namespace fs = std::filesystem;
  testing::App();
  const fs::path dir = fs::temp_directory_path() / ("korvo-run-ui-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "Plans");
  {
    core::testing::ScriptedPrompter prompter;
    profile::Config config(dir / "ActiveProfile.xml", prompter);
    core::StartupState startup;
    startup.DefaultPlansFolder = startup.LastPlansFolder = (dir / "Plans").string();
    startup.KorvoPresent = true;
    profile::ObservatorySettings settings;
    settings.DisableBalloons = true;
    settings.DisableTiming = true;
    core::testing::FixedClock clock(core::testing::PinnedNow(core::Win32Time::JDToDate(2461041.5)));
    core::testing::FixedTimeZone zone;
    core::Win32Time time(clock, zone, settings);
    time.RefreshTimeZone();
    core::Plan plan(settings, time, prompter, nullptr);
    // "true" stands in for the viewer: it ends at once.
    DocumentService documents(prompter, "true");
    QtFileChooser chooser;
    const WindowPaths paths{dir / "help", dir / "TipOfDay.txt", dir / "TipState.txt",
                            dir / "Profiles"};
    frmMain window(
        MainContext{plan, settings, config, startup, prompter, documents, chooser, paths});
    window.show();
    auto obs = std::make_unique<core::Observation>(settings);
    obs->name = "M 42";
    obs->ObsType = core::kObsCoordinates;
    obs->RA = 5.588;
    obs->Dec = -5.39;
    obs->StartJD = time.NowJD() + 0.1;
    obs->AddFilterSet("", 60, 1, 3);
    ASSERT_TRUE(plan.AddObservation(std::move(obs), false));

    const fs::path chosen = dir / "Plans" / "night.txt";
    std::string imgStart;
    WhenModalIs<QFileDialog>([&](QFileDialog* d) {
      testing::ChooseFile(d, QString::fromStdString(chosen.string()));
      WhenModalIs<frmComments>([&](frmComments* c) {
        c->OKButton->click();
        WhenModalIs<frmRun>([&](frmRun* r) {
          imgStart = r->lblImgStart->text().toStdString();
          r->cmdNo->click();
        });
      });
    });
    window.mnuSaveAs_Click();
    EXPECT_TRUE(fs::exists(chosen)) << ::testing::PrintToString(prompter.Texts());
    EXPECT_EQ(imgStart, "Imaging will start immediately.");
    EXPECT_FALSE(plan.PlanChanged);
    EXPECT_FALSE(plan.PendingEdits);
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace korvo::ui
