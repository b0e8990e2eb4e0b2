#include "planner/ui/frm_presets.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <filesystem>
#include <memory>

#include "planner/app/startup.h"
#include "planner/core/observation.h"
#include "planner/core/plan.h"
#include "planner/editor/image_set_editor.h"
#include "planner/presets/preset_store.h"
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

namespace fs = std::filesystem;
using core::testing::ScriptedPrompter;
using presets::PresetRow;
using presets::PresetRows;

class PresetsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::App();
    dir_ = fs::temp_directory_path() /
           ("korvo-presets-ui-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "Plans");
    config_ = std::make_unique<profile::Config>(dir_ / "ActiveProfile.xml", prompter_);
    settings_.HasFilters = true;
    settings_.Filter = {"L", "R", "G", "B", "", "", "", "", "", ""};
    settings_.DisableBalloons = true;
    ASSERT_TRUE(profile::SaveSettings(profile::FormFromSettings(settings_), *config_, prompter_));
  }
  void TearDown() override {
    dialog_.reset();
    window_.reset();
    plan_.reset();
    fs::remove_all(dir_);
  }

  void StorePreset(const char* id, const char* name, std::initializer_list<PresetRow> used) {
    PresetRows rows = presets::DefaultRows(settings_);
    std::size_t r = 0;
    for (const PresetRow& row : used) rows[r++] = row;
    presets::PresetStore(*config_).Store(id, name, rows);
  }

  frmPresets& OpenDialog() {
    dialog_ = std::make_unique<frmPresets>(*config_, prompter_);
    return *dialog_;
  }
  QTreeWidgetItem* Item(int i) { return dialog_->lstPresets->topLevelItem(i); }
  void Pick(int i) { dialog_->lstPresets->setCurrentItem(Item(i)); }
  int Selected() {
    const auto items = dialog_->lstPresets->selectedItems();
    return items.isEmpty() ? -1 : dialog_->lstPresets->indexOfTopLevelItem(items.first());
  }
  void TypeCount(int row, const char* text) {
    QLineEdit* box = dialog_->txtCount[static_cast<std::size_t>(row)];
    box->selectAll();
    QTest::keyClicks(box, text);
  }

  // The main window with the presets plugged in.
  frmMain& OpenWindow(WindowSeams seams = {}) {
    plan_ = std::make_unique<core::Plan>(settings_, time_, prompter_, nullptr);
    seam_ = std::make_unique<PresetsSeam>(*config_, settings_, prompter_);
    seams.Presets = seam_.get();
    const WindowPaths paths{dir_ / "help", dir_ / "TipOfDay.txt", dir_ / "TipState.txt",
                            dir_ / "Profiles"};
    window_ = std::make_unique<frmMain>(
        MainContext{*plan_, settings_, *config_, startup_, prompter_, documents_, chooser_, paths},
        std::move(seams));
    window_->show();
    return *window_;
  }
  void AddTarget(const char* name) {
    auto obs = std::make_unique<core::Observation>(settings_);
    obs->name = name;
    obs->StartJD = time_.NowJD() + 0.1;
    ASSERT_TRUE(plan_->AddObservation(std::move(obs), false));
    window_->lstTargets_Click();
  }

  fs::path dir_;
  ScriptedPrompter prompter_;
  profile::ObservatorySettings settings_;
  std::unique_ptr<profile::Config> config_;
  std::unique_ptr<frmPresets> dialog_;
  core::testing::FixedClock clock_{core::testing::PinnedNow(46000.5)};
  core::testing::FixedTimeZone zone_;
  core::Win32Time time_{clock_, zone_, settings_};
  core::StartupState startup_;
  DocumentService documents_{prompter_, "true"};
  QtFileChooser chooser_;
  std::unique_ptr<core::Plan> plan_;
  std::unique_ptr<PresetsSeam> seam_;
  std::unique_ptr<frmMain> window_;
};

TEST_F(PresetsTest, OpeningListsThePresetsAndShowsTheFirst) {
  StorePreset("P1", "LRGB", {{"L", "4", "300", "1"}, {"R", "2", "180", "2"}});
  StorePreset("P2", "Ha", {{"G", "1", "600", "1"}});
  frmPresets& d = OpenDialog();
  EXPECT_EQ(d.windowTitle(), "Imaging Presets");
  ASSERT_EQ(d.lstPresets->topLevelItemCount(), 2);
  EXPECT_EQ(d.lstPresets->headerItem()->text(1), "Hidden - Key for preset");
  EXPECT_TRUE(d.lstPresets->isColumnHidden(1));
  EXPECT_EQ(Item(1)->text(1), "p2");
  EXPECT_EQ(Selected(), 0);
  EXPECT_EQ(d.CurrentId(), "p1");
  EXPECT_EQ(d.cbFilter[1]->currentText(), "R");
  EXPECT_EQ(d.cbFilter[1]->count(), 4);  // the non-empty filter names
  EXPECT_EQ(d.txtExposure[1]->text(), "180");
  // A row not in use: no filter, the defaults, greyed.
  EXPECT_EQ(d.cbFilter[2]->currentIndex(), -1);
  EXPECT_EQ(d.txtCount[2]->text(), "1");
  EXPECT_FALSE(d.txtCount[2]->isEnabled());
  EXPECT_FALSE(d.Modified());
}

TEST_F(PresetsTest, SwitchingWithUnsavedChangesAsksAndNoKeepsTheSelection) {
  StorePreset("P1", "LRGB", {{"L", "4", "300", "1"}});
  StorePreset("P2", "Ha", {{"G", "1", "600", "1"}});
  frmPresets& d = OpenDialog();
  TypeCount(0, "9");
  ASSERT_TRUE(d.Modified());
  prompter_.Answer(false);
  Pick(1);
  ASSERT_EQ(prompter_.said.size(), 1u);
  EXPECT_EQ(prompter_.said[0].text,
            "Unsaved changes to LRGB will be lost. Do you really want to switch presets?\r\n"
            "Answer No and click Update to save changes.");
  EXPECT_EQ(Selected(), 0);
  EXPECT_EQ(d.txtCount[0]->text(), "9");
  EXPECT_EQ(d.CurrentId(), "p1");

  prompter_.Answer(true);
  Pick(1);
  EXPECT_EQ(d.CurrentId(), "p2");
  EXPECT_EQ(d.cbFilter[0]->currentText(), "G");
  EXPECT_FALSE(d.Modified());
}

TEST_F(PresetsTest, SwitchingBetweenSameNamedPresetsAsksNothing) {
  StorePreset("P1", "Same", {{"L", "4", "300", "1"}});
  StorePreset("P2", "Same", {{"B", "1", "60", "1"}});
  frmPresets& d = OpenDialog();
  TypeCount(0, "9");
  Pick(1);  // a question would throw
  EXPECT_TRUE(prompter_.said.empty());
  EXPECT_EQ(d.cbFilter[0]->currentText(), "B");
}

TEST_F(PresetsTest, UpdateStoresTheRowsAndClosingAsksAboutUnsavedChanges) {
  StorePreset("P1", "LRGB", {{"L", "4", "300", "1"}});
  frmPresets& d = OpenDialog();
  d.show();
  TypeCount(0, "7");
  prompter_.Answer(false);
  d.reject();
  ASSERT_EQ(prompter_.said.size(), 1u);
  EXPECT_EQ(prompter_.said[0].text,
            "Unsaved changes to LRGB will be lost. Are you sure you want to close "
            "Presets?\r\nAnswer No and click Update to save changes.");
  EXPECT_TRUE(d.isVisible());

  d.cmdUpdate->click();
  EXPECT_FALSE(d.Modified());
  profile::Config fresh(dir_ / "ActiveProfile.xml", prompter_);
  EXPECT_EQ(presets::PresetStore(fresh).Load("p1", settings_)[0],
            (PresetRow{"L", "7", "300", "1"}));
  d.reject();  // nothing unsaved: no question
  EXPECT_FALSE(d.isVisible());
}

TEST_F(PresetsTest, NewFromAModifiedPresetAsksThenNamesItForEditing) {
  StorePreset("P1", "LRGB", {{"L", "4", "300", "1"}});
  frmPresets& d = OpenDialog();
  TypeCount(0, "7");
  prompter_.Answer(false);
  d.NewPreset();
  EXPECT_EQ(d.lstPresets->topLevelItemCount(), 1);

  prompter_.Answer(true);
  d.NewPreset();
  ASSERT_EQ(d.lstPresets->topLevelItemCount(), 2);
  EXPECT_EQ(Item(1)->text(0), "Preset-2");
  EXPECT_EQ(d.CurrentId(), "P2");
  EXPECT_EQ(d.cbFilter[0]->currentIndex(), -1);  // default rows
  EXPECT_EQ(presets::PresetStore(*config_).FindFirst("Preset-2"), "p2");
  // Shown afterwards, the dialog opens with the new name in edit.
  d.show();
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  auto* editor = d.lstPresets->viewport()->findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->text(), "Preset-2");
}

TEST_F(PresetsTest, RenameTrimsAndRefusesABlankName) {
  StorePreset("P1", "LRGB", {{"L", "4", "300", "1"}});
  OpenDialog();
  Item(0)->setText(0, "   ");
  ASSERT_EQ(prompter_.Texts(), std::vector<std::string>{"Name cannot be empty"});
  EXPECT_EQ(Item(0)->text(0), "LRGB");
  Item(0)->setText(0, "  Deep  ");
  EXPECT_EQ(Item(0)->text(0), "Deep");
  profile::Config fresh(dir_ / "ActiveProfile.xml", prompter_);
  EXPECT_EQ(presets::PresetStore(fresh).List()[0].Name, "Deep");
}

TEST_F(PresetsTest, ContextMenuEnablesFollowTheClickAndDeleteReachesTheFile) {
  frmPresets& d = OpenDialog();
  d.show();
  d.lstPresets_MouseUp(QPoint(5, 5), false);
  EXPECT_TRUE(d.mnuNew->isEnabled());
  EXPECT_FALSE(d.mnuRename->isEnabled());
  EXPECT_FALSE(d.mnuDelete->isEnabled());

  StorePreset("P1", "One", {{"L", "4", "300", "1"}});
  StorePreset("P2", "Two", {});
  frmPresets& e = OpenDialog();
  e.show();
  QApplication::processEvents();
  const QPoint first = e.lstPresets->visualItemRect(Item(0)).center();
  const QPoint second = e.lstPresets->visualItemRect(Item(1)).center();
  // A right click never selects.
  QTest::mouseClick(e.lstPresets->viewport(), Qt::RightButton, {}, second);
  EXPECT_EQ(Selected(), 0);
  e.mnuListPopup->hide();
  struct Case {
    QPoint at;
    bool enabled;
  } const cases[] = {{first, true}, {second, false}, {QPoint(5, 300), false}};
  for (const Case& c : cases) {
    e.lstPresets_MouseUp(c.at, false);
    EXPECT_TRUE(e.mnuNew->isEnabled());
    EXPECT_EQ(e.mnuRename->isEnabled(), c.enabled);
    EXPECT_EQ(e.mnuDelete->isEnabled(), c.enabled);
  }

  prompter_.Answer(true);
  e.DeletePreset();
  EXPECT_EQ(prompter_.said.back().text, "Are you sure you want to delete One?");
  EXPECT_EQ(e.lstPresets->topLevelItemCount(), 1);
  EXPECT_EQ(e.cbFilter[0]->currentIndex(), -1);
  profile::Config fresh(dir_ / "ActiveProfile.xml", prompter_);
  EXPECT_EQ(presets::PresetStore(fresh).List(), (std::vector<presets::PresetEntry>{{"p2", "Two"}}));
}

// --- the main window's preset controls ---

TEST_F(PresetsTest, ApplyFillsTheRowsAndUpdatesTheTarget) {
  StorePreset("P1", "LR", {{"L", "2", "300", "1"}, {"R", "3", "120", "2"}});
  frmMain& w = OpenWindow();
  ASSERT_EQ(w.cbPresets->count(), 1);
  AddTarget("M 31");
  ASSERT_TRUE(w.cmdApplyPreset->isEnabled());
  w.cmdApplyPreset->click();
  EXPECT_TRUE(prompter_.said.empty()) << prompter_.said[0].text;
  const core::Observation& entry = static_cast<const core::Plan&>(*plan_).At(0);
  ASSERT_EQ(entry.FilterSetCount(), 2);
  EXPECT_EQ(w.cbFilter[1]->currentText(), "R");
  EXPECT_FALSE(w.lblRunTime->text().isEmpty());
  EXPECT_FALSE(plan_->PendingEdits);
}

TEST_F(PresetsTest, ApplyOfABadStoredNumberGetsUpdatesMessage) {
  StorePreset("P1", "Zero", {{"L", "2", "0", "1"}});
  frmMain& w = OpenWindow();
  AddTarget("M 31");
  w.cmdApplyPreset->click();
  ASSERT_EQ(prompter_.said.size(), 1u);
  EXPECT_EQ(prompter_.said[0].text, editor::kExposureMessage);
  EXPECT_EQ(w.txtExposure[0]->text(), "*");
}

TEST_F(PresetsTest, AnEmptyPresetListDisablesApplyAndThePresetsDialogRefreshesIt) {
  frmMain& w = OpenWindow();
  AddTarget("M 31");
  EXPECT_TRUE(w.cmdApplyPreset->isEnabled());  // the enables of a selected target
  w.SettingsReloaded();
  EXPECT_EQ(w.cbPresets->count(), 0);
  EXPECT_FALSE(w.cmdApplyPreset->isEnabled());

  testing::WhenModalIs<frmPresets>([](frmPresets* d) {
    d->NewPreset();
    d->reject();
  });
  w.mnuPresets_Click();
  ASSERT_EQ(w.cbPresets->count(), 1);
  EXPECT_EQ(w.cbPresets->currentText(), "Preset-1");
  EXPECT_TRUE(w.cmdApplyPreset->isEnabled());
}

TEST_F(PresetsTest, SaveAsNewPresetStoresRowsWithAFilterOnly) {
  frmMain& w = OpenWindow();
  AddTarget("M 31");
  w.cbFilter[0]->setCurrentIndex(0);
  w.cbFilter[1]->setCurrentIndex(3);
  testing::WhenModalIs<frmPresets>([](frmPresets* d) { d->reject(); });
  w.cmdSaveAsPreset->click();
  profile::Config fresh(dir_ / "ActiveProfile.xml", prompter_);
  presets::PresetStore store(fresh);
  ASSERT_EQ(store.List(), (std::vector<presets::PresetEntry>{{"p1", "Preset-1"}}));
  const PresetRows rows = store.Load("p1", settings_);
  EXPECT_EQ(rows[0].Filter, "L");
  EXPECT_EQ(rows[1].Filter, "B");
  for (std::size_t r = 2; r < rows.size(); ++r) {
    EXPECT_EQ(fresh.GetProfile("Tessary\\Presets\\P1", "Filter" + std::to_string(r), "?"), "") << r;
  }
  EXPECT_EQ(w.cbPresets->count(), 1);
}

TEST_F(PresetsTest, PreferencesOpenWithATarget) {
  int shown = 0;
  WindowSeams seams;
  seams.Preferences = [&shown](QWidget*) { ++shown; };
  frmMain& w = OpenWindow(std::move(seams));
  AddTarget("M 31");
  w.mnuPrefs_Click();
  EXPECT_EQ(shown, 1);
  EXPECT_TRUE(prompter_.said.empty());
}

TEST_F(PresetsTest, ARowCanBeClearedBackToUnusedAndNewIsAButton) {
  StorePreset("P1", "LRGB", {{"L", "4", "300", "1"}, {"R", "2", "120", "2"}});
  frmPresets& d = OpenDialog();
  auto* clear = d.findChild<QPushButton*>("cmdClearRow1");
  ASSERT_NE(clear, nullptr);
  EXPECT_TRUE(clear->isEnabled());
  EXPECT_FALSE(d.findChild<QPushButton*>("cmdClearRow2")->isEnabled()) << "already unused";
  clear->click();
  EXPECT_EQ(d.cbFilter[1]->currentIndex(), -1);
  EXPECT_FALSE(d.txtCount[1]->isEnabled());
  EXPECT_TRUE(d.Modified());
  d.cmdUpdate->click();
  profile::Config fresh(dir_ / "ActiveProfile.xml", prompter_);
  EXPECT_EQ(presets::PresetStore(fresh).Load("p1", settings_)[1].Filter, "");

  ASSERT_NE(d.cmdNew, nullptr);
  d.cmdNew->click();
  EXPECT_EQ(d.lstPresets->topLevelItemCount(), 2);
}

}  // namespace
}  // namespace korvo::ui
