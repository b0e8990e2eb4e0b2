// The main window from the keyboard and the menus added for it: the Target menu and its keys,
// Shift+F10, mnemonics, F1 and Escape in help, Preferences while the plan has targets, and
// File > Upload Plan... against a recording server.

#include <gtest/gtest.h>
#include <unistd.h>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTextBrowser>
#include <QTreeView>

#include <filesystem>
#include <fstream>
#include <memory>

#include "planner/app/startup.h"
#include "planner/core/observation.h"
#include "planner/core/plan.h"
#include "planner/editor/image_set_editor.h"
#include "planner/profile/config.h"
#include "planner/profile/settings.h"
#include "planner/time/testing/fixed_clock.h"
#include "planner/time/testing/scripted_prompter.h"
#include "planner/time/win32time.h"
#include "planner/ui/frm_main.h"
#include "planner/ui/frm_prefs.h"
#include "planner/ui/help_window.h"
#include "planner/ui/plan_view.h"
#include "planner/ui/services.h"
#include "platform/http/testing/record_server.h"
#include "ui_test_support.h"

namespace korvo::ui {
namespace {

namespace fs = std::filesystem;
using core::testing::ScriptedPrompter;
using testing::WhenModalIs;

/// The target dialog's stand-in: counts the showings and adds one entry per add.
class CountingDialog final : public EntryDialog {
 public:
  // Holds references to the fixture's plan, settings and counters, so every dialog the seam makes
  // reports into the same two counts.
  CountingDialog(core::Plan& plan, const profile::ObservatorySettings& s, int& adds, int& edits)
      : plan_(plan), settings_(s), adds_(adds), edits_(edits) {}
  // The previous entry and the span are ignored; only the switch into add mode is kept for
  // ShowModal.
  void InitForAdd(const core::Observation*, double) override { adding_ = true; }
  void InitForEdit(core::Observation&) override {}
  // Without an InitForAdd first, a showing counts one edit and changes nothing. After it, one
  // entry named "Added" is put 0.9 day past the plan's now, and adds_ rises only if the plan
  // accepts it. The seam makes a fresh dialog for each command, so adding_ never carries over from
  // an earlier add.
  void ShowModal(QWidget*) override {
    if (!adding_) {
      ++edits_;
      return;
    }
    auto obs = std::make_unique<core::Observation>(settings_);
    obs->name = "Added";
    obs->StartJD = plan_.Time().NowJD() + 0.9;
    if (plan_.AddObservation(std::move(obs), false)) ++adds_;
  }
  bool OK() const override { return true; }

 private:
  core::Plan& plan_;
  const profile::ObservatorySettings& settings_;
  int& adds_;
  int& edits_;
  bool adding_ = false;
};

class MainWindowMenusTest : public ::testing::Test {
 protected:
  // Each test gets its own temporary folder, named from the process id and the test name and
  // emptied first, so leftovers from an earlier run cannot reach the profile or the plans folder.
  void SetUp() override {
    testing::App();
    dir_ = fs::temp_directory_path() /
           ("korvo-ui-menus-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "Plans");
    config_ = std::make_unique<profile::Config>(dir_ / "ActiveProfile.xml", prompter_);
    startup_.DefaultPlansFolder = (dir_ / "Plans").string();
    startup_.LastPlansFolder = startup_.DefaultPlansFolder;
    settings_.HasFilters = true;
    // Ten filter slots with the first four named; Add takes its filters from these slots in order,
    // so two sets use L and R.
    settings_.Filter = {"L", "R", "G", "B", "", "", "", "", "", ""};
    settings_.DisableBalloons = true;
    // Timing stays on, so rows carry the start and finish texts that the Preferences test compares
    // before and after.
    settings_.DisableTiming = false;
  }
  // The window goes before the plan it was built on, and the folder last.
  void TearDown() override {
    window_.reset();
    plan_.reset();
    fs::remove_all(dir_);
  }

  /// The settings as the profile holds them (the window reloads them after Preferences).
  void StoreSettings() {
    // On failure the ASSERT ends only this helper; the caller runs on.
    ASSERT_TRUE(profile::SaveSettings(profile::FormFromSettings(settings_), *config_, prompter_));
  }

  frmMain& Open(WindowSeams seams = {}) {
    plan_ = std::make_unique<core::Plan>(settings_, time_, prompter_, nullptr);
    seams.TargetDialog = [this] {
      return std::make_unique<CountingDialog>(*plan_, settings_, adds_, edits_);
    };
    const WindowPaths paths{fs::path(KORVO_DATA_DIR) / "help", dir_ / "TipOfDay.txt",
                            dir_ / "TipState.txt", dir_ / "Profiles"};
    window_ = std::make_unique<frmMain>(
        MainContext{*plan_, settings_, *config_, startup_, prompter_, documents_, chooser_, paths},
        std::move(seams));
    window_->show();
    window_->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    return *window_;
  }

  // Places an entry hoursAfter hours past the clock's now, divided by 24 for the Julian date: 3
  // hours adds 0.125. Each set uses the next filter slot, so sets must stay within the ten slots.
  void Add(const std::string& name, double hoursAfter, int sets) {
    auto obs = std::make_unique<core::Observation>(settings_);
    obs->name = name;
    obs->StartJD = time_.NowJD() + hoursAfter / 24.0;
    for (int i = 0; i < sets; ++i) obs->AddFilterSet(settings_.Filter[i], 60, 1, 2);
    ASSERT_TRUE(plan_->AddObservation(std::move(obs), false));
  }

  fs::path dir_;
  profile::ObservatorySettings settings_;
  core::testing::FixedClock clock_{46000.5};
  core::testing::FixedTimeZone zone_;
  core::Win32Time time_{clock_, zone_, settings_};
  ScriptedPrompter prompter_;
  DocumentService documents_{prompter_, "true"};
  QtFileChooser chooser_;
  core::StartupState startup_;
  std::unique_ptr<profile::Config> config_;
  std::unique_ptr<core::Plan> plan_;
  std::unique_ptr<frmMain> window_;
  // Shared by reference with every CountingDialog the seam creates.
  int adds_ = 0, edits_ = 0;
};

TEST_F(MainWindowMenusTest, TheTargetMenuAndItsKeysDriveTheList) {
  frmMain& w = Open();
  ASSERT_NE(w.mnuTarget, nullptr);
  EXPECT_EQ(w.menuBar()->actions().value(1)->menu(), w.mnuTarget) << "after File";
  EXPECT_EQ(w.mnuTgtAdd->shortcut(), QKeySequence(Qt::Key_Insert));
  EXPECT_EQ(w.mnuTgtRename->shortcut(), QKeySequence(Qt::Key_F2));
  EXPECT_EQ(w.mnuTgtDelete->shortcut(), QKeySequence(QKeySequence::Delete));
  EXPECT_EQ(w.mnuNewPlan->shortcut(), QKeySequence(QKeySequence::New));
  EXPECT_EQ(w.mnuSaveAs->shortcut(), QKeySequence(QKeySequence::Save));

  // Insert adds a target through the dialog, from the list as from anywhere in the window.
  w.lstTargets->setFocus();
  // Insert goes through the seam, whose dialog adds "Added"; Add then puts a second entry three
  // hours out.
  QTest::keyClick(w.lstTargets, Qt::Key_Insert);
  EXPECT_EQ(adds_, 1);
  Add("Second", 3, 1);
  ASSERT_EQ(plan_->Count(), 2);

  // Enter on a row edits it; F2 starts renaming it in place.
  plan_->Select(0);
  // Select changes only the plan. The click handler is called so the window takes up that row as
  // after a mouse click, and Return then has a row to edit.
  w.lstTargets_Click();
  QTest::keyClick(w.lstTargets, Qt::Key_Return);
  EXPECT_EQ(edits_, 1);
  QTest::keyClick(w.lstTargets, Qt::Key_F2);
  // The view creates the line edit itself, so it is found as the application's focus widget.
  auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
  ASSERT_NE(editor, nullptr) << "an in-place editor has the focus";
  EXPECT_TRUE(w.lstTargets->isAncestorOf(editor));
  QTest::keyClick(editor, Qt::Key_Escape);

  // Delete asks first, then removes the row; in a text box Delete stays the box's own.
  w.lstTargets->setFocus();
  // One queued yes answers the delete confirmation.
  prompter_.Answer(true);
  QTest::keyClick(w.lstTargets, Qt::Key_Delete);
  EXPECT_EQ(plan_->Count(), 1);
  // In the repeat-count box the same key edits text, so the entry count stays at one.
  w.txtRepeatCount->setFocus();
  QTest::keyClick(w.txtRepeatCount, Qt::Key_Delete);
  EXPECT_EQ(plan_->Count(), 1);
}

TEST_F(MainWindowMenusTest, ShiftF10AndTheMenuKeyOpenTheListMenuAtTheCurrentRow) {
  frmMain& w = Open();
  Add("A", 1, 1);
  Add("B", 3, 1);
  plan_->Select(1);
  w.lstTargets_Click();
  // Both keys are tried in turn. The popup is hidden at the end of each pass, so the next key must
  // open it again.
  for (const QKeyCombination key :
       {QKeyCombination(Qt::SHIFT, Qt::Key_F10), QKeyCombination(Qt::NoModifier, Qt::Key_Menu)}) {
    w.lstTargets->setFocus();
    QTest::keyClick(w.lstTargets, key.key(), key.keyboardModifiers());
    EXPECT_TRUE(w.mnuListPopup->isVisible());
    EXPECT_TRUE(w.mnuRenameTarget->isEnabled()) << "the menu is for the current row";
    EXPECT_TRUE(w.mnuEditTarget->isEnabled());
    EXPECT_TRUE(w.mnuDeleteTarget->isEnabled());
    w.mnuListPopup->hide();
  }
}

TEST_F(MainWindowMenusTest, EveryMenuAndItemHasAMnemonic) {
  frmMain& w = Open();
  std::vector<QMenu*> menus;
  for (QAction* top : w.menuBar()->actions()) {
    EXPECT_TRUE(top->text().contains('&')) << top->text().toStdString();
    if (top->menu() != nullptr) menus.push_back(top->menu());
  }
  menus.push_back(w.mnuListPopup);
  for (QMenu* menu : menus) {
    for (QAction* item : menu->actions()) {
      if (item->isSeparator()) continue;
      // "&&" is a literal ampersand, so it is removed before looking for a mnemonic marker: "Plan
      // &Specs && Samples" still keeps its "&S". Separators carry no text and are skipped.
      EXPECT_TRUE(item->text().remove("&&").contains('&')) << item->text().toStdString();
    }
  }
}

TEST_F(MainWindowMenusTest, F1ShowsTheHelpOfTheWindowWithTheFocusAndEscapeClosesIt) {
  frmMain& w = Open();
  w.lstTargets->setFocus();
  QTest::keyClick(w.lstTargets, Qt::Key_F1);
  ASSERT_NE(w.Help(), nullptr);
  EXPECT_TRUE(w.Help()->isVisible());
  EXPECT_EQ(w.Help()->CurrentPage(), "MainWindow.htm");
  // Escape must reach the help window's page, so the test waits until that window is active.
  w.Help()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(w.Help()));
  QTest::keyClick(w.Help()->page, Qt::Key_Escape);
  EXPECT_FALSE(w.Help()->isVisible());
}

TEST_F(MainWindowMenusTest, PreferencesWithTargetsSaveTheLoginAndLeaveThePlanAsItWas) {
  StoreSettings();
  WindowSeams seams;
  bool locked = false;
  // The seam shows the real preferences dialog, locking timing only when the plan has entries, and
  // records that choice for the check below.
  seams.Preferences = [this, &locked](QWidget* parent) {
    PrefsServices services{*config_, prompter_};
    services.TimingLocked = !plan_->Empty();
    locked = services.TimingLocked;
    frmPrefs dialog(std::move(services), parent);
    // Registered before exec, the handler fills the login fields and clicks OK once the dialog is
    // modal; exec returns after that click.
    WhenModalIs<frmPrefs>([](frmPrefs* d) {
      d->txtObsDomain->setText("obs.example.org");
      d->txtObsUsername->setText("observer");
      d->txtObsPassword->setText("pw-1");
      d->cmdOK->click();
    });
    dialog.exec();
  };
  frmMain& w = Open(std::move(seams));
  Add("M 31", 1, 2);
  Add("M 33", 5, 1);
  plan_->Select(0);
  w.lstTargets_Click();
  // An edit not yet stored by Update stays in the editor.
  w.txtCount[0]->clear();
  QTest::keyClicks(w.txtCount[0], "7");
  // The typed count and each row's name, start and finish are kept, to be compared once
  // Preferences closes.
  const std::string count0 = w.txtCount[0]->text().toStdString();
  std::vector<std::string> before;
  for (int i = 0; i < plan_->Count(); ++i) {
    before.push_back(plan_->At(i).name + " " + plan_->StartText(i) + " " + plan_->FinishText(i));
  }

  // Triggering runs the seam, and the dialog inside it, before returning.
  w.mnuPrefs->trigger();

  EXPECT_TRUE(locked);
  // No recorded message means the change was not refused while the plan has targets.
  EXPECT_EQ(prompter_.Texts(), std::vector<std::string>{}) << "no refusal";
  EXPECT_EQ(settings_.ObsDomain, "obs.example.org");
  EXPECT_EQ(settings_.ObsPassword, "pw-1");
  std::vector<std::string> after;
  for (int i = 0; i < plan_->Count(); ++i) {
    after.push_back(plan_->At(i).name + " " + plan_->StartText(i) + " " + plan_->FinishText(i));
  }
  EXPECT_EQ(after, before);
  EXPECT_EQ(w.txtCount[0]->text().toStdString(), count0);
  EXPECT_EQ(w.cbFilter[0]->currentText(), "L");
  EXPECT_TRUE(w.mnuUploadPlan->isEnabled()) << "a remote login is now set up";
}

TEST_F(MainWindowMenusTest, UploadPlanSendsAChosenPlanAndSaysWhatToCheckOnFailure) {
  http::testing::RecordServer::Options options;
  // User and Password match the settings set below, so the first upload is accepted and answered
  // with the Reply text.
  options.Answer = "basic";
  options.Reply = "Plan queued";
  options.User = "observer";
  options.Password = "pw-1";
  http::testing::RecordServer server(dir_ / "server", options);
  // A zero port means the server did not start, and nothing below could reach it.
  ASSERT_NE(server.Port(), 0);
  settings_.ObsDomain = server.Domain();
  settings_.ObsUsername = "observer";
  settings_.ObsPassword = "pw-1";
  const fs::path plan = dir_ / "Plans" / "tonight.txt";
  std::ofstream(plan, std::ios::binary) << "; plan\r\n";
  frmMain& w = Open();
  ASSERT_TRUE(w.mnuUploadPlan->isEnabled());

  // Each upload opens its own file dialog, so the handler is registered again before every
  // trigger.
  const auto choose = [&plan] {
    WhenModalIs<QFileDialog>([&plan](QFileDialog* d) {
      d->selectFile(QString::fromStdString(plan.string()));
      testing::Accept(d);
    });
  };
  choose();
  // One queued yes for a question the upload may ask.
  prompter_.Answer(true);
  w.mnuUploadPlan->trigger();
  // The first request may meet the server's challenge; the last one carries the plan.
  ASSERT_FALSE(server.Requests().empty());
  EXPECT_TRUE(server.Requests().back().starts_with("POST /ac/auploadplan.asp"));
  EXPECT_EQ(prompter_.said.back().text, "Plan queued");

  // A wrong password: the message says what to check and how to try again.
  settings_.ObsPassword = "pw-wrong";
  // The same plan again, now with a password the server rejects; the expected message names the
  // cause and the way back.
  choose();
  prompter_.Answer(true);
  w.mnuUploadPlan->trigger();
  EXPECT_EQ(prompter_.said.back().text,
            "The observatory refused the user name or password (Unauthorized). Check them in "
            "Preferences, then use File > Upload Plan.");
}

}  // namespace
}  // namespace korvo::ui
