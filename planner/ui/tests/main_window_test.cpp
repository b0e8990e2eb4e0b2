/*
 * Drives the main window through its real widgets and checks control names and captions, the
 * image-set editor, the target list, saving and profile loading. The fixture gives each test a
 * temporary folder with a profile file and a Plans folder, a plan on a fixed clock, and a window
 * opened by Open with whatever seams the test fills; commands whose seams stay empty are disabled.
 * FakeEntryDialog stands in for the target dialog and logs into a Log the fixture owns.
 * ScriptedPrompter queues yes/no answers in order and records every message, and WhenModalIs
 * handlers, registered before a command runs, work the file, comment and RTML dialogs that command
 * opens.
 */
#include <gtest/gtest.h>
#include <unistd.h>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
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
#include "planner/ui/frm_rtml.h"
#include "planner/ui/help_window.h"
#include "planner/ui/plan_view.h"
#include "planner/ui/services.h"
#include "platform/text/text.h"
#include "ui_test_support.h"

namespace korvo::ui {
namespace {

namespace fs = std::filesystem;
using core::testing::ScriptedPrompter;
using testing::WhenModalIs;

/// A target dialog stand-in: adds one entry (as the real dialog does) or edits in place.
class FakeEntryDialog final : public EntryDialog {
 public:
  // Outlives every dialog the seam creates; previous stays null and spanHrs stays -1 until some
  // InitForAdd runs.
  struct Log {
    const core::Observation* previous = nullptr;
    double spanHrs = -1;
    int adds = 0, edits = 0;
  };
  FakeEntryDialog(core::Plan& plan, const profile::ObservatorySettings& s, Log& log, bool ok)
      : plan_(plan), settings_(s), log_(log), ok_(ok) {}
  void InitForAdd(const core::Observation* previous, double spanHrs) override {
    log_.previous = previous;
    log_.spanHrs = spanHrs;
    adding_ = true;
  }
  // Edits are counted when the dialog is set up, whether or not it is later accepted.
  void InitForEdit(core::Observation& entry) override {
    edited_ = &entry;
    ++log_.edits;
  }
  // An add always puts one entry "Added" half a day past now, whatever ok_ says. An edit renames
  // only when ok_ is true, so a cancelled edit leaves the entry untouched.
  void ShowModal(QWidget*) override {
    if (adding_) {
      auto obs = std::make_unique<core::Observation>(settings_);
      obs->name = "Added";
      obs->StartJD = plan_.Time().NowJD() + 0.5;
      if (plan_.AddObservation(std::move(obs), false)) ++log_.adds;
    } else if (ok_) {
      edited_->name = "Edited";
    }
  }
  bool OK() const override { return ok_; }

 private:
  core::Plan& plan_;
  const profile::ObservatorySettings& settings_;
  Log& log_;
  bool ok_;
  bool adding_ = false;
  core::Observation* edited_ = nullptr;
};

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::App();
    dir_ = fs::temp_directory_path() /
           ("korvo-ui-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "Plans");
    config_ = std::make_unique<profile::Config>(dir_ / "ActiveProfile.xml", prompter_);
    startup_.DefaultPlansFolder = (dir_ / "Plans").string();
    startup_.LastPlansFolder = startup_.DefaultPlansFolder;
    settings_.HasFilters = true;
    settings_.Filter = {"L", "R", "G", "B", "", "", "", "", "", ""};
    settings_.DisableBalloons = true;
  }
  void TearDown() override {
    window_.reset();
    plan_.reset();
    fs::remove_all(dir_);
  }

  // Each call replaces plan_ before window_. A test that reopens resets window_ first, so the old
  // window never outlives the plan it was built on.
  frmMain& Open(WindowSeams seams = {}) {
    plan_ = std::make_unique<core::Plan>(settings_, time_, prompter_, nullptr);
    const WindowPaths paths{fs::path(KORVO_DATA_DIR) / "help", dir_ / "TipOfDay.txt",
                            dir_ / "TipState.txt", dir_ / "Profiles"};
    window_ = std::make_unique<frmMain>(
        MainContext{*plan_, settings_, *config_, startup_, prompter_, documents_, chooser_, paths},
        std::move(seams));
    window_->show();
    return *window_;
  }

  // Without this seam no target dialog exists, and the add and edit commands stay disabled.
  WindowSeams WithTargetDialog(bool ok = true) {
    WindowSeams seams;
    seams.TargetDialog = [this, ok] {
      return std::make_unique<FakeEntryDialog>(*plan_, settings_, log_, ok);
    };
    return seams;
  }

  // Places the entry hoursAfter hours past now, divided by 24 for days. EXPECT rather than ASSERT
  // lets the caller go on after a refused add. Returns the plan's selected row once the add is
  // done.
  int Add(const std::string& name, double hoursAfter, int sets, bool automation = false) {
    auto obs = std::make_unique<core::Observation>(settings_);
    obs->name = name;
    obs->StartJD = time_.NowJD() + hoursAfter / 24.0;
    for (int i = 0; i < sets; ++i) obs->AddFilterSet(settings_.Filter[i], 60, 1, 2);
    EXPECT_TRUE(plan_->AddObservation(std::move(obs), automation));
    return plan_->SelectedRow();
  }

  QPoint RowCenter(int row) {
    return window_->lstTargets->visualRect(window_->lstTargets->model()->index(row, 0)).center();
  }
  void ClickRow(int row, Qt::MouseButton button = Qt::LeftButton) {
    QTest::mouseClick(window_->lstTargets->viewport(), button, {}, RowCenter(row));
  }
  // Reads the view's highlight, not the plan's selection; -1 when nothing is highlighted. Several
  // tests compare the two to show they can differ.
  int HighlightedRow() {
    const auto rows = window_->lstTargets->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
  }

  fs::path dir_;
  profile::ObservatorySettings settings_;
  core::testing::FixedClock clock_{core::testing::PinnedNow(46000.5)};
  core::testing::FixedTimeZone zone_;
  core::Win32Time time_{clock_, zone_, settings_};
  ScriptedPrompter prompter_;
  DocumentService documents_{prompter_, "true"};
  QtFileChooser chooser_;
  core::StartupState startup_;
  std::unique_ptr<profile::Config> config_;
  std::unique_ptr<core::Plan> plan_;
  std::unique_ptr<frmMain> window_;
  FakeEntryDialog::Log log_;
};

TEST_F(MainWindowTest, ControlsCarryTheirNamesCaptionsAndTips) {
  frmMain& w = Open();
  EXPECT_EQ(w.windowTitle(), "Create Plan for My Observatory");
  EXPECT_EQ(w.findChild<QComboBox*>("cbFilter7"), w.cbFilter[7]);
  EXPECT_EQ(w.findChild<QLineEdit*>("txtBinning0")->toolTip(),
            "Binning level for this set of images");
  EXPECT_EQ(w.findChild<QAction*>("mnuHelpItem1")->text(), "&Index");  // with its mnemonic
  EXPECT_EQ(w.cmdStartup->text(), "Startup: Open && Chill");           // shows one ampersand
  EXPECT_EQ(w.findChild<QAction*>("mnuPlanDoc")->text(), "Plan &Specs && Samples");
  EXPECT_EQ(w.lstTargets->model()->headerData(3, Qt::Horizontal).toString(),
            "JD for sorting (invisible)");
  // Column 3 holds the sort key and is hidden.
  EXPECT_TRUE(w.lstTargets->isColumnHidden(3));
  // Seams not filled: their commands are disabled, never a dummy.
  for (const char* name :
       {"mnuImportPlan", "mnuSkyData", "mnuMosaic", "mnuSkyTools", "mnuPrefs", "mnuPresets"}) {
    EXPECT_FALSE(w.findChild<QAction*>(name)->isEnabled()) << name;
  }
  // A mouse-up over the empty list still leaves Add disabled, since no target-dialog seam was
  // given.
  w.lstTargets_MouseUp(QPoint(5, 5), false);
  EXPECT_FALSE(w.mnuAddTarget->isEnabled());
  EXPECT_FALSE(w.cmdStartup->isEnabled());
}

/// Part of the editor's edge cases, through the real controls.
struct TypedUpdate {
  const char* exposure;
  const char* binning;
  const char* message;
  const char* box;  ///< the box that shows "*" and takes the focus
};

// Names each case in test output, as "60s bin 9".
void PrintTo(const TypedUpdate& c, std::ostream* os) { *os << c.exposure << "s bin " << c.binning; }

class MainWindowUpdate : public MainWindowTest,
                         public ::testing::WithParamInterface<TypedUpdate> {};

TEST_P(MainWindowUpdate, AFailedUpdateMarksTheBoxAndFocusesIt) {
  const TypedUpdate& c = GetParam();
  frmMain& w = Open();
  Add("M 31", 1, 1);
  ClickRow(0);
  QLineEdit* exposure = w.txtExposure[0];
  QLineEdit* binning = w.txtBinning[0];
  exposure->selectAll();
  QTest::keyClicks(exposure, c.exposure);
  binning->selectAll();
  QTest::keyClicks(binning, c.binning);
  QTest::mouseClick(w.cmdUpdate, Qt::LeftButton);
  EXPECT_EQ(prompter_.Texts().back(), c.message);
  auto* box = w.findChild<QLineEdit*>(c.box);
  EXPECT_EQ(box->text(), "*");
  EXPECT_EQ(w.focusWidget(), box);
  EXPECT_EQ(plan_->At(0).FilterSetCount(), 1);  // the entry keeps its stored set
}

// Exposure 0 trips the exposure check; binning 9 and binning 0 trip the high and low binning
// checks, each marking the box that caused it.
INSTANTIATE_TEST_SUITE_P(
    Table, MainWindowUpdate,
    ::testing::Values(TypedUpdate{"0", "1", editor::kExposureMessage, "txtExposure0"},
                      TypedUpdate{"60", "9", editor::kBinningHighMessage, "txtBinning0"},
                      TypedUpdate{"60", "0", editor::kBinningLowMessage, "txtBinning0"}));

TEST_F(MainWindowTest, TypingZeroGreysTheRowAndNoFilterWheelShowsOneRow) {
  frmMain& w = Open();
  Add("M 31", 1, 2);
  ClickRow(0);
  ASSERT_TRUE(w.txtCount[1]->isEnabled());
  w.txtCount[1]->selectAll();
  // Typing 0 clears the row's filter, disables the count box and greys its background.
  QTest::keyClicks(w.txtCount[1], "0");
  EXPECT_EQ(w.cbFilter[1]->currentIndex(), -1);
  EXPECT_FALSE(w.txtCount[1]->isEnabled());
  EXPECT_EQ(w.txtCount[1]->palette().color(QPalette::Base), QColor(0xC0, 0xC0, 0xC0));

  settings_.HasFilters = false;
  // The old window is dropped before Open replaces the plan; reopening also applies the changed
  // HasFilters.
  window_.reset();
  frmMain& bare = Open();
  EXPECT_TRUE(bare.cbFilter[0]->isVisible());
  ASSERT_EQ(bare.cbFilter[0]->count(), 1);
  EXPECT_EQ(bare.cbFilter[0]->itemText(0), "(none)");
  // Only the first filter combo remains, with its single "(none)" item; slots 1 to 7 are hidden.
  for (int i = 1; i < 8; ++i) EXPECT_TRUE(bare.cbFilter[static_cast<std::size_t>(i)]->isHidden());
}

TEST_F(MainWindowTest, AFirstUserStartShowsTheReadMeAndTheTips) {
  // Two CRLF-separated tips, so asking again can show a different one.
  std::ofstream(dir_ / "TipOfDay.txt", std::ios::binary) << "First tip\r\nSecond tip\r\n";
  frmMain& w = Open();
  w.UserStart(/*firstRun=*/true);
  ASSERT_NE(w.Help(), nullptr);
  EXPECT_TRUE(w.Help()->isVisible());
  EXPECT_EQ(w.Help()->CurrentPage(), "ReadMe.htm");
  EXPECT_TRUE(w.Tips()->isVisible());  // tips show until every one was seen
  EXPECT_TRUE(fs::exists(dir_ / "TipState.txt"));
  // Closed and asked for again from the Help menu: the next tip, not the same one.
  const QString first = w.Tips()->lblTipText->text();
  w.Tips()->hide();
  w.mnuTipOfDay_Click();
  EXPECT_TRUE(w.Tips()->isVisible());
  EXPECT_NE(w.Tips()->lblTipText->text(), first);
}

TEST_F(MainWindowTest, DisabledTimingHidesTimesAndTheStartupButton) {
  WindowSeams seams;
  // An empty StartupOptions seam is filled, so the startup button's state depends on timing alone.
  seams.StartupOptions = [](QWidget*) {};
  settings_.DisableTiming = true;
  frmMain& w = Open(seams);
  // Zero widths hide the start and finish columns.
  EXPECT_EQ(w.lstTargets->columnWidth(1), 0);
  EXPECT_EQ(w.lstTargets->columnWidth(2), 0);
  EXPECT_FALSE(w.cmdStartup->isEnabled());
  settings_.DisableTiming = false;
  window_.reset();
  frmMain& timed = Open(seams);
  EXPECT_GT(timed.lstTargets->columnWidth(1), 0);
  EXPECT_TRUE(timed.cmdStartup->isEnabled());
}

TEST_F(MainWindowTest, AnAddMovesTheHighlightButNotTheEditor) {
  frmMain& w = Open();
  Add("Later", 5, 1);
  ClickRow(0);
  const core::Observation* later = w.Editor().Current();
  ASSERT_NE(later, nullptr);
  w.txtExposure[0]->selectAll();
  QTest::keyClicks(w.txtExposure[0], "77");

  // "Earlier" at 1 hour sorts before "Later" at 5 hours, so it takes row 0 and the highlight
  // follows it. The editor stays on "Later", now row 1, with its typed 77.
  Add("Earlier", 1, 2);  // lands before the current entry
  EXPECT_EQ(HighlightedRow(), 0);
  EXPECT_EQ(w.Editor().Current(), later);
  EXPECT_EQ(plan_->RowOf(*later), 1);
  EXPECT_EQ(w.lstTargets->model()->index(1, 0).data().toString(), "Later");
  EXPECT_FALSE(plan_->PendingEdits);  // every add clears it
}

TEST_F(MainWindowTest, AnAutomationAddRunsTheClickRule) {
  frmMain& w = Open();
  Add("First", 1, 1);
  ClickRow(0);
  // Three sets take L, R and G; the automation add highlights the new row and loads it into the
  // editor as a click would.
  Add("Robot", 3, 3, /*automation=*/true);
  EXPECT_EQ(HighlightedRow(), 1);
  EXPECT_EQ(w.Editor().Current(), &plan_->At(1));
  EXPECT_EQ(w.cbFilter[2]->currentText(), "G");
  EXPECT_FALSE(plan_->PendingEdits);
}

TEST_F(MainWindowTest, ARightClickSelectsTheRowBeforeItsMenuOpens) {
  frmMain& w = Open(WithTargetDialog());
  Add("A", 1, 1);
  Add("B", 3, 1);
  ClickRow(0);
  // A right click on row 1 selects it in the view and in the plan, loads it into the editor and
  // enables every row command.
  ClickRow(1, Qt::RightButton);
  EXPECT_EQ(HighlightedRow(), 1);
  EXPECT_EQ(plan_->SelectedRow(), 1);
  EXPECT_EQ(w.Editor().Current(), &plan_->At(1));
  EXPECT_TRUE(w.mnuRenameTarget->isEnabled());
  EXPECT_TRUE(w.mnuEditTarget->isEnabled());
  EXPECT_TRUE(w.mnuDeleteTarget->isEnabled());
  EXPECT_TRUE(w.mnuAddTarget->isEnabled());
  w.mnuListPopup->hide();
  // Below the rows: only the adds.
  ClickRow(0);
  // A point three pixels above the viewport's bottom lies below both rows, so only the add
  // commands are enabled.
  QTest::mouseClick(w.lstTargets->viewport(), Qt::RightButton, {},
                    QPoint(5, w.lstTargets->viewport()->height() - 3));
  EXPECT_FALSE(w.mnuRenameTarget->isEnabled());
  EXPECT_TRUE(w.mnuAddTarget->isEnabled());
  w.mnuListPopup->hide();
}

TEST_F(MainWindowTest, KeyboardSelectionRunsTheClickRule) {
  frmMain& w = Open();
  Add("A", 1, 1);
  Add("B", 3, 2);
  ClickRow(0);
  w.lstTargets->setFocus();
  // Down moves the plan's row and the editor, which now shows B's second set with filter R.
  QTest::keyClick(w.lstTargets, Qt::Key_Down);
  EXPECT_EQ(plan_->SelectedRow(), 1);
  EXPECT_EQ(w.Editor().Current(), &plan_->At(1));
  EXPECT_EQ(w.cbFilter[1]->currentText(), "R");
}

TEST_F(MainWindowTest, SwitchingWithPendingEditsAndNoKeepsTheRow) {
  frmMain& w = Open();
  Add("A", 1, 1);
  Add("B", 3, 1);
  ClickRow(0);
  w.txtCount[0]->selectAll();
  QTest::keyClicks(w.txtCount[0], "9");
  // Declining the question about pending edits keeps row 0 highlighted and the typed 9 in place.
  prompter_.Answer(false);
  ClickRow(1);
  EXPECT_EQ(HighlightedRow(), 0);
  EXPECT_EQ(w.txtCount[0]->text(), "9");
}

TEST_F(MainWindowTest, AddAndEditGoThroughTheDialogSeam) {
  // With ok false, adds still happen, since the fake adds regardless of ok, and edits are
  // cancelled.
  frmMain& w = Open(WithTargetDialog(/*ok=*/false));
  w.mnuAddTarget_Click();
  // On an empty list the add gets no previous entry.
  EXPECT_EQ(log_.previous, nullptr);
  EXPECT_EQ(log_.adds, 1);
  ClickRow(0);
  w.mnuAddTarget_Click();
  // With row 0 clicked, the add is given that entry and its total span.
  EXPECT_EQ(log_.previous, &plan_->At(0));
  EXPECT_DOUBLE_EQ(log_.spanHrs, plan_->TotalTimeSpan(0));
  // A cancelled edit changes nothing.
  plan_->Select(0);
  // Cleared first, so any change made by the cancelled edit would show.
  plan_->PlanChanged = false;
  w.mnuEditTarget_Click();
  EXPECT_EQ(log_.edits, 1);
  EXPECT_FALSE(plan_->PlanChanged);
}

TEST_F(MainWindowTest, TheEditorSaysWhichRowUpdateChangesAndWhereItsSetsCameFrom) {
  frmMain& w = Open(WithTargetDialog());
  auto* frame = w.findChild<QGroupBox*>("fraImageSets");
  auto* source = w.findChild<QLabel*>("lblSetsSource");
  ASSERT_NE(frame, nullptr);
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(frame->title(), "Image sets");
  Add("M 42", 1, 3);
  ClickRow(0);
  // The frame title follows the entry the editor shows; the source label stays hidden while the
  // sets are the entry's own.
  EXPECT_EQ(frame->title(), "Image sets for M 42");
  EXPECT_TRUE(source->isHidden());
  const double m42Span = plan_->TotalTimeSpan(0);

  // Add New Target: the new row is highlighted, the editor still shows M 42's sets, and says so.
  w.mnuAddTarget_Click();
  ASSERT_EQ(plan_->Count(), 2);
  EXPECT_EQ(HighlightedRow(), 1);
  EXPECT_EQ(frame->title(), "Image sets for Added");
  EXPECT_FALSE(source->isHidden());
  EXPECT_EQ(source->text(), "copied from M 42: Update to apply");

  // Edit's OK renames the entry and leaves its (no) image sets alone.
  w.mnuEditTarget_Click();
  // The fake adds no sets, so the renamed entry still has none, and the label still offers M 42's
  // copied sets.
  EXPECT_EQ(plan_->At(1).name, "Edited");
  EXPECT_EQ(plan_->At(1).FilterSetCount(), 0);
  EXPECT_EQ(frame->title(), "Image sets for Edited");
  EXPECT_EQ(source->text(), "copied from M 42: Update to apply");

  // A refused Update leaves M 42 with its three sets and its time.
  ClickRow(0);
  EXPECT_TRUE(source->isHidden());
  w.txtExposure[0]->selectAll();
  QTest::keyClicks(w.txtExposure[0], "0");
  QTest::mouseClick(w.cmdUpdate, Qt::LeftButton);
  EXPECT_EQ(prompter_.Texts().back(), editor::kExposureMessage);
  EXPECT_EQ(plan_->At(0).FilterSetCount(), 3);
  // Exact equality: the refused Update leaves M 42's span as it was.
  EXPECT_EQ(plan_->TotalTimeSpan(0), m42Span);
}

TEST_F(MainWindowTest, ADeleteThatMakesTheNextRunIntoAnotherAsksAndMarksTheRow) {
  settings_.DisableTiming = false;
  // Timing on, autofocus at plan start and a focus time are what give "Second" the focus run once
  // "First" is gone.
  settings_.AFAtPlanStart = true;
  settings_.AutoFocusTime = 600;
  frmMain& w = Open();
  Add("First", 1, 1);
  Add("Second", 2, 1);
  // "Third" starts a minute after "Second" ends: less than the focus run "Second" inherits.
  Add("Third", 2 + plan_->TotalTimeSpan(1) + 1.0 / 60, 1);
  ClickRow(0);
  // Messages are cleared, so said[1] is the overlap question; the two queued answers are used in
  // that order.
  prompter_.said.clear();
  prompter_.Answer(true);   // delete "First"
  prompter_.Answer(false);  // leave the overlap
  w.mnuDeleteTarget_Click();
  ASSERT_EQ(prompter_.said.size(), 2u);
  EXPECT_NE(prompter_.said[1].text.find("Second overlaps the start of the next target Third"),
            std::string::npos);
  ASSERT_FALSE(w.RowSkyWarnings().empty());
  // rfind from position 0 tests that the warning starts with this text; the rest of the time after
  // "00:" is not pinned here.
  EXPECT_EQ(w.RowSkyWarnings()[0].rfind("Second runs into Third by 00:", 0), 0u)
      << w.RowSkyWarnings()[0];
  // The same text is the tooltip on row 0's start column.
  EXPECT_EQ(w.lstTargets->model()->index(0, 1).data(Qt::ToolTipRole).toString().toStdString(),
            w.RowSkyWarnings()[0]);
  EXPECT_EQ(w.lblSkyWarnings->text(), "1 target has warnings");
}

TEST_F(MainWindowTest, RenameInPlaceKeepsTheOldNameForBlanks) {
  frmMain& w = Open();
  Add("NGC 7000", 1, 1);
  ClickRow(0);
  w.mnuRenameTarget_Click();
  auto* editorBox = w.lstTargets->viewport()->findChild<QLineEdit*>();
  ASSERT_NE(editorBox, nullptr);
  // A name of spaces only is refused and the old name kept.
  editorBox->setText("   ");
  QTest::keyClick(editorBox, Qt::Key_Return);
  QApplication::processEvents();  // the delegate commits on a queued call
  // The editor from the first rename is deleted here, so findChild below cannot return it instead
  // of the new one.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(plan_->At(0).name, "NGC 7000");
  w.mnuRenameTarget_Click();
  editorBox = w.lstTargets->viewport()->findChild<QLineEdit*>();
  ASSERT_NE(editorBox, nullptr);
  // Surrounding spaces are trimmed; angle brackets and the ampersand stay as typed.
  editorBox->setText(" <Pelican> & co ");
  QTest::keyClick(editorBox, Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_EQ(plan_->At(0).name, "<Pelican> & co");
  EXPECT_EQ(w.lstTargets->model()->index(0, 0).data().toString(), "<Pelican> & co");
}

TEST_F(MainWindowTest, DeleteEmptiesTheEditorAndClosingAsksOnlyForAnUnsavedPlan) {
  frmMain& w = Open();
  EXPECT_TRUE(w.close());  // empty list: no question
  EXPECT_TRUE(prompter_.said.empty());
  // Closing an empty plan asks nothing; show brings the window back for the rest.
  w.show();
  Add("A", 1, 1);
  ClickRow(0);
  prompter_.Answer(true);
  w.mnuDeleteTarget_Click();
  EXPECT_EQ(plan_->Count(), 0);
  EXPECT_EQ(w.Editor().Current(), nullptr);
  // Deleting the last entry clears the editor and the run-time label.
  EXPECT_EQ(w.lblRunTime->text(), "");
  Add("B", 1, 1);
  // B is unsaved; answering no to the close question keeps the window open.
  prompter_.Answer(false);
  EXPECT_FALSE(w.close());
  EXPECT_TRUE(w.isVisible());
}

std::string ReadAll(const fs::path& p) { return text::ReadFileBytes(p); }

TEST_F(MainWindowTest, SavePlanAsThroughTheRealDialogs) {
  settings_.EnableFlatPlans = true;
  frmMain& w = Open();
  Add("M 51", 2, 2);
  w.chkDuskFlats->setChecked(true);
  const fs::path folder = dir_ / "Plans";
  // Registered before Save As. Choosing "tonight" with no extension yields tonight.txt, and the
  // nested handler, registered once the file is chosen, works the comments dialog that opens next.
  WhenModalIs<QFileDialog>([&](QFileDialog* d) {
    EXPECT_EQ(d->windowTitle(), "Save Korvo Observing Plan");
    testing::ChooseFile(d, QString::fromStdString((folder / "tonight").string()));
    WhenModalIs<frmComments>([](frmComments* c) {
      c->txtComments->setPlainText("Clear skies\nsecond line");
      QTest::mouseClick(c->OKButton, Qt::LeftButton);
    });
  });
  w.mnuSaveAs_Click();
  ASSERT_TRUE(fs::exists(folder / "tonight.txt")) << ::testing::PrintToString(prompter_.Texts());
  // Flat plans are enabled and dusk flats checked, so a second "-flats" file is written beside the
  // plan.
  ASSERT_TRUE(fs::exists(folder / "tonight-flats.txt"));
  const std::string plan = ReadAll(folder / "tonight.txt");
  EXPECT_NE(plan.find("Clear skies"), std::string::npos);
  EXPECT_NE(plan.find("#duskflats"), std::string::npos);
  // The folder is remembered both in the startup state and in the profile.
  EXPECT_EQ(startup_.LastPlansFolder, folder.string());
  EXPECT_EQ(config_->GetProfile("Tessary", "LastPlansFolder", ""), folder.string());
  EXPECT_FALSE(plan_->PlanChanged);
}

TEST_F(MainWindowTest, SavesNoImagesRowMovesOnlyTheHighlight) {
  frmMain& w = Open();
  Add("Ready", 1, 1);
  Add("Empty", 3, 0);
  ClickRow(0);
  // Saving is refused for an entry with no images; the highlight moves to that entry while the
  // editor stays on row 0.
  w.mnuSaveAs_Click();
  EXPECT_EQ(prompter_.Texts().back(),
            "You haven't specified any images to be taken for Empty.\r\nAdd images or delete it.");
  EXPECT_EQ(HighlightedRow(), 1);
  EXPECT_EQ(w.Editor().Current(), &plan_->At(0));
}

TEST_F(MainWindowTest, AnRtmlExportCancelledWritesNothing) {
  frmMain& w = Open();
  Add("M 51", 2, 1);
  prompter_.said.clear();
  WhenModalIs<QFileDialog>([&](QFileDialog* d) {
    // The .rtml name leads to the RTML dialog, whose Cancel must leave no file and no message; the
    // plan stays unsaved.
    testing::ChooseFile(d, QString::fromStdString((dir_ / "Plans" / "night.rtml").string()));
    WhenModalIs<frmRTML>([](frmRTML* r) { r->cmdCancel->click(); });
  });
  w.mnuSaveAs_Click();
  EXPECT_FALSE(fs::exists(dir_ / "Plans" / "night.rtml"));
  EXPECT_TRUE(prompter_.said.empty()) << ::testing::PrintToString(prompter_.Texts());
  EXPECT_TRUE(plan_->PlanChanged);
}

TEST_F(MainWindowTest, LoadObservatoryProfileChecksTheFileFirst) {
  frmMain& w = Open();
  // A known value is flushed, so the file's bytes can be compared after the failed load.
  config_->WriteProfile("Tessary", "ObsName", "Old Hill");
  config_->FlushProfile();
  const std::string before = ReadAll(dir_ / "ActiveProfile.xml");

  const fs::path bad = dir_ / "Profiles" / "broken.xml";
  std::ofstream(bad) << "<Korvo><tessary>";
  WhenModalIs<QFileDialog>([&](QFileDialog* d) {
    EXPECT_EQ(d->windowTitle(), "Load Observatory Profile");
    testing::ChooseFile(d, QString::fromStdString(bad.string()));
  });
  w.mnuLoadProfile_Click();
  // The broken file is rejected with a message; the active profile and the title are untouched.
  EXPECT_EQ(prompter_.Texts().back(), "Failed to load config file " + bad.string());
  EXPECT_EQ(ReadAll(dir_ / "ActiveProfile.xml"), before);
  EXPECT_EQ(w.windowTitle(), "Create Plan for My Observatory");

  const fs::path good = dir_ / "Profiles" / "Hill Top.xml";
  // A complete profile with a name and no filters. Loading it renames the window, reloads settings
  // and filter combos, and copies the file byte for byte.
  std::ofstream(good) << "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<Korvo version=\"1.0\">"
                         "<tessary><value name=\"obsname\">Hill Top</value>"
                         "<value name=\"hasfilters\">False</value></tessary></Korvo>\n";
  WhenModalIs<QFileDialog>(
      [&](QFileDialog* d) { testing::ChooseFile(d, QString::fromStdString(good.string())); });
  w.mnuLoadProfile_Click();
  EXPECT_EQ(w.windowTitle(), "Create Plan for Hill Top");
  EXPECT_EQ(settings_.ObsName, "Hill Top");
  EXPECT_EQ(w.cbFilter[0]->itemText(0), "(none)");
  EXPECT_TRUE(w.cbFilter[1]->isHidden());
  EXPECT_EQ(ReadAll(dir_ / "ActiveProfile.xml"), ReadAll(good));
  // The copied profile is not readable by the group.
  EXPECT_EQ(fs::status(dir_ / "ActiveProfile.xml").permissions() & fs::perms::group_read,
            fs::perms::none);
}

TEST_F(MainWindowTest, SaveObservatoryProfileProposesTheNameWithoutSlashes) {
  settings_.ObsName = "Roof/North";
  frmMain& w = Open();
  config_->GetProfile("Tessary", "ObsName", "");  // the profile file exists from start-up on
  std::string proposed;
  WhenModalIs<QFileDialog>([&](QFileDialog* d) {
    // The name the dialog proposes is captured and then accepted as it stands.
    proposed = d->selectedFiles().value(0).toStdString();
    testing::ChooseFile(d, proposed);
  });
  w.mnuSaveProfile_Click();
  // The slash in "Roof/North" becomes a dash, and the saved file matches the active profile.
  EXPECT_EQ(fs::path(proposed).filename(), "Roof-North.xml");
  EXPECT_EQ(ReadAll(dir_ / "Profiles" / "Roof-North.xml"), ReadAll(dir_ / "ActiveProfile.xml"));
}

}  // namespace
}  // namespace korvo::ui
