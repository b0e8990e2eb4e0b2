// frmRTML on its own (enabling, the caution, OK's checks, values kept between showings) and the
// main window's save of an ".rtml" name through it.

#include <gtest/gtest.h>
#include <unistd.h>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <filesystem>
#include <memory>

#include "planner/app/startup.h"
#include "planner/core/observation.h"
#include "planner/core/plan.h"
#include "planner/profile/config.h"
#include "planner/profile/settings.h"
#include "planner/time/mod_main.h"
#include "planner/time/testing/fixed_clock.h"
#include "planner/time/testing/scripted_prompter.h"
#include "planner/time/win32time.h"
#include "planner/ui/frm_main.h"
#include "planner/ui/frm_rtml.h"
#include "planner/ui/services.h"
#include "platform/text/text.h"
#include "ui_test_support.h"

namespace korvo::ui {
namespace {

namespace fs = std::filesystem;
using core::testing::ScriptedPrompter;
using testing::WhenModalIs;

class RtmlDialogTest : public ::testing::Test {
 protected:
  /// Shows the dialog; `act` runs once it is up.
  files::RtmlExportChoices ShowAnd(std::function<void(frmRTML*)> act) {
    WhenModalIs<frmRTML>(std::move(act));
    return dialog.Show();
  }

  QApplication& app = testing::App();  // before any widget
  ScriptedPrompter prompter;
  std::vector<std::string> helpTopics;
  frmRTML dialog{prompter, [this](const std::string& t) { helpTopics.push_back(t); }};
};

TEST_F(RtmlDialogTest, OkNeedsObserverProjectAndInSinglePlanModeAName) {
  struct Case {
    const char* observer;
    const char* project;
    bool single;
    const char* plan;
    bool enabled;
  };
  const Case cases[] = {
      {"ann", "Survey", false, "n/a", true}, {"ann", "  ", false, "n/a", false},
      {"  ", "Survey", false, "n/a", false}, {"ann", "Survey", true, "", false},
      {"ann", "Survey", true, " M ", true},  {"ann", "Survey", true, "   ", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.observer) + "|" + c.project + "|" + c.plan);
    prompter.said.clear();
    (c.single ? dialog.rbOnePlan : dialog.rbSepPlan)->click();
    dialog.txtObserver->setText(c.observer);
    dialog.txtProject->setText(c.project);
    if (c.single) dialog.txtPlanName->setText(c.plan);
    EXPECT_EQ(dialog.cmdOK->isEnabled(), c.enabled);
    EXPECT_EQ(dialog.txtPlanName->isEnabled(), c.single);
    EXPECT_EQ(dialog.txtMinAlt->isEnabled(), c.single);
  }
}

TEST_F(RtmlDialogTest, SinglePlanModeCautionsAndSeparatePlansShowNotApplicable) {
  EXPECT_TRUE(dialog.rbSepPlan->isChecked());
  EXPECT_EQ(dialog.txtPlanName->text(), "n/a");
  EXPECT_EQ(dialog.cbSkyCondition->currentText(), "Good");
  EXPECT_TRUE(dialog.chkMoonAvoid->isChecked());
  dialog.txtPlanName->setText("x");
  dialog.rbOnePlan->click();
  ASSERT_EQ(prompter.said.size(), 1u);
  EXPECT_EQ(prompter.said[0].text, files::kRtmlCaution);
  EXPECT_EQ(prompter.said[0].icon, core::MsgIcon::Information);
  EXPECT_EQ(dialog.txtPlanName->text(), "");
  EXPECT_EQ(dialog.txtMinAlt->text(), "0");
  dialog.rbSepPlan->click();
  EXPECT_EQ(dialog.txtPlanName->text(), "n/a");
  EXPECT_EQ(dialog.txtMinAlt->text(), "n/a");
  dialog.hypHelp->linkActivated("#");
  EXPECT_EQ(helpTopics, std::vector<std::string>{"ExportRTML.htm"});
}

TEST_F(RtmlDialogTest, OkChecksTheMinimumAltitudeAndKeepsTheDialogOpen) {
  struct Case {
    const char* text;
    std::string_view warning;  // empty: accepted
    double degrees;
  };
  const Case cases[] = {{"abc", files::kMinAltNotANumber, 0},
                        {"-1", files::kMinAltOutOfRange, 0},
                        {"90.5", files::kMinAltOutOfRange, 0},
                        {"0", "", 0},
                        {"90", "", 90}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    prompter.said.clear();
    bool stayedOpen = false;
    const files::RtmlExportChoices got = ShowAnd([&](frmRTML* d) {
      d->rbOnePlan->click();
      d->txtProject->setText("Survey");
      d->txtPlanName->setText("Winter");
      d->txtMinAlt->setText(c.text);
      d->cmdOK->click();
      stayedOpen = d->isVisible();
      if (stayedOpen) d->cmdCancel->click();
    });
    if (c.warning.empty()) {
      EXPECT_FALSE(stayedOpen);
      EXPECT_EQ(got.Answer, 1);
      EXPECT_TRUE(got.SinglePlan);
      EXPECT_EQ(got.SinglePlanName, "Winter");
      EXPECT_EQ(got.MinAlt, c.degrees);
    } else {
      EXPECT_TRUE(stayedOpen);
      ASSERT_EQ(prompter.said.size(), 2u);  // the caution, then OK's warning
      EXPECT_EQ(prompter.said[1].text, c.warning);
      EXPECT_EQ(prompter.said[1].icon, core::MsgIcon::Exclamation);
      EXPECT_EQ(got.Answer, 2);
    }
  }
}

TEST_F(RtmlDialogTest, ValuesStayForTheNextShowingButObserverAndProjectStartAfresh) {
  const files::RtmlExportChoices first = ShowAnd([](frmRTML* d) {
    d->txtObserver->setText("Someone Else");
    d->txtProject->setText("Survey");
    d->cbSkyCondition->setCurrentIndex(3);
    d->chkMoonAvoid->setChecked(false);
    d->cmdOK->click();
  });
  EXPECT_EQ(first.Answer, 1);
  EXPECT_EQ(first.Observer, "Someone Else");
  EXPECT_EQ(first.SkyCondition, files::RtmlSky::Poor);
  EXPECT_FALSE(first.MoonAvoidance);

  std::string observer, project;
  const files::RtmlExportChoices second = ShowAnd([&](frmRTML* d) {
    observer = d->txtObserver->text().toStdString();
    project = d->txtProject->text().toStdString();
    EXPECT_EQ(d->cbSkyCondition->currentText(), "Poor");
    EXPECT_FALSE(d->chkMoonAvoid->isChecked());
    d->close();  // closing after an earlier OK still answers Cancel
  });
  EXPECT_EQ(observer, core::GetLoginName());
  EXPECT_EQ(project, "");
  EXPECT_EQ(second.Answer, 2);
}

// --- from the main window ----------------------------------------------------------------------

TEST(RtmlFromMainWindow, AnRtmlNameGoesToTheExportAndClearsThePlanChangedFlag) {
  testing::App();
  const fs::path dir = fs::temp_directory_path() / ("korvo-rtml-ui-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "Plans");
  ScriptedPrompter prompter;
  profile::Config config(dir / "ActiveProfile.xml", prompter);
  core::StartupState startup;
  startup.DefaultPlansFolder = startup.LastPlansFolder = (dir / "Plans").string();
  startup.KorvoPresent = true;  // a plain save would offer run-now
  profile::ObservatorySettings settings;
  settings.DisableBalloons = true;
  core::testing::FixedClock clock(core::testing::PinnedNow(core::Win32Time::JDToDate(2461041.5)));
  core::testing::FixedTimeZone zone;
  core::Win32Time time(clock, zone, settings);
  time.RefreshTimeZone();
  core::Plan plan(settings, time, prompter, nullptr);
  // A recording opener stands in for the text editor: "true" ends at once.
  DocumentService documents(prompter, "true");
  QtFileChooser chooser;
  const WindowPaths paths{fs::path(KORVO_DATA_DIR) / "help", dir / "TipOfDay.txt",
                          dir / "TipState.txt", dir / "Profiles"};
  {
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
    ASSERT_TRUE(plan.PlanChanged);

    const fs::path chosen = dir / "Plans" / "night.rtml.txt";
    WhenModalIs<QFileDialog>([&](QFileDialog* d) {
      testing::ChooseFile(d, QString::fromStdString(chosen.string()));
      WhenModalIs<frmRTML>([](frmRTML* r) {
        r->txtProject->setText("Winter nebulae");
        r->cmdOK->click();
      });
    });
    window.mnuSaveAs_Click();
    ASSERT_TRUE(fs::exists(chosen)) << ::testing::PrintToString(prompter.Texts());
    const std::string doc = text::ReadFileBytes(chosen);
    EXPECT_NE(doc.find("<Project>Winter nebulae</Project>"), std::string::npos) << doc;
    EXPECT_NE(doc.find("<Name>M 42</Name>"), std::string::npos);
    EXPECT_FALSE(plan.PlanChanged);
    EXPECT_FALSE(fs::exists(dir / "Plans" / "night.rtml.txt.txt"));
    for (const std::string& said : prompter.Texts()) {
      EXPECT_EQ(said.find("Run"), std::string::npos) << "no run-now: " << said;
    }
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace korvo::ui
