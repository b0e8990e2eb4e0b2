/*
 * Drives the planner's target, calibration-frame, startup-event and deep-sky search dialogs
 * through their widgets and checks what each one shows, which messages it posts and what it writes
 * into the plan. A shared fixture builds a plan over a pinned clock and a scripted prompter, and
 * hands each dialog a context whose callbacks record every folder browse, titled message, help
 * topic and file request for later checks. Tests edit fields, click buttons or move focus, then
 * compare the prompter's recorded messages, the widgets' state and the plan's entries or rendered
 * bytes. Parameterised suites cover the per-kind control states, the angle and altitude limits and
 * the past-start rule, and a search fixture builds a real catalog file of chosen size.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "catalog/tests/fixture.h"
#include "planner/app/startup.h"
#include "planner/core/observation.h"
#include "planner/core/plan.h"
#include "planner/dialogs/cal_rules.h"
#include "planner/dialogs/folders.h"
#include "planner/dialogs/search_rules.h"
#include "planner/dialogs/start_time.h"
#include "planner/dialogs/startup_rules.h"
#include "planner/dialogs/target_rules.h"
#include "planner/files/plan_writer.h"
#include "planner/profile/config.h"
#include "planner/profile/settings.h"
#include "planner/time/datetime.h"
#include "planner/time/testing/fixed_clock.h"
#include "planner/time/testing/scripted_prompter.h"
#include "planner/time/win32time.h"
#include "planner/ui/dialog_seams.h"
#include "planner/ui/frm_add_tgt.h"
#include "planner/ui/frm_cal_frames.h"
#include "planner/ui/frm_main.h"
#include "planner/ui/frm_search.h"
#include "planner/ui/frm_startup_opts.h"
#include "planner/ui/services.h"
#include "planner/ui/start_time_picker.h"
#include "planner/ui/tool_tip.h"
#include "platform/automation/automation_error.h"
#include "platform/fits/plate.h"
#include "ui_test_support.h"

namespace korvo::ui {
namespace {

using core::MakeDate;
using core::testing::ScriptedPrompter;

const double kNow = MakeDate(2026, 12, 12, 22, 0, 0);  // the pinned wall clock, 22:00
// Documents folder given to every dialog context; the folder browse in the image-folder test
// starts under it.
constexpr const char* kDocs = "/home/ann/Documents";

/// A catalog that knows a few names and counts its lookups.
class NamesCatalog final : public gallet::Catalog {
 public:
  std::vector<std::string> Search(std::string_view) override { return {}; }
  // Only these two exact spellings are known, so "M31" typed without the space fails every lookup
  // while "M 31" passes.
  bool SelectObject(std::string_view name) override {
    ++lookups;
    return name == "M 31" || name == "NGC 224";
  }
  std::string Name() const override { return {}; }
  float RightAscension() const override { return 0; }
  float Declination() const override { return 0; }
  long RecordCount() const override { return 2; }
  int lookups = 0;
};

// Image reader for the from-image button: any path containing "bad" throws an automation error
// carrying the reader's source, and every other path yields the same solved target, position, roll
// and scale.
class FakePlate final : public fits::Plate {
 public:
  void AttachNoImage(const std::string& path) override {
    if (path.find("bad") != std::string::npos) {
      throw AutomationError(kObjectError, fits::kReaderSource, "The file " + path + " is bad.");
    }
  }
  bool Solved() const override { return true; }
  std::string TargetName() const override { return "NGC 7000"; }
  double RightAscension() const override { return 20.9789; }
  double Declination() const override { return 44.3333; }
  double RollAngle() const override { return 30; }
  double ArcsecPerPixelVert() const override { return 1.2; }
};

class DialogTest : public ::testing::Test {
 protected:
  DialogTest() {
    testing::App();
    // The window services carry the leak checker's list of the font and bus libraries' caches.
    (void)PlainText("");
    // Defaults that later tests read back: a rotator present so angle fields stay editable, and 5
    // frames of 120 s at bin 2, which the calibration dialog shows and uses in names such as "Dark
    // (5x120sec@bin2)".
    settings_.DisableTiming = false;
    settings_.HasRotator = true;
    settings_.DisableBalloons = true;
    settings_.DefImageCount = 5;
    settings_.DefImageInterval = 120;
    settings_.DefImageBinning = 2;
  }

  DialogContext Context() {
    // Each callback captures this fixture, so a context and any dialog built from it must not
    // outlive the test; the callbacks only record their arguments and return the canned pick_,
    // chosenFile_ or catalog.
    DialogContext c{plan_, settings_, prompter_, kDocs, {}, {}, {}, {}, {}, {}, {}};
    // Read on each call, so a test can clear withCatalog_ before building a second dialog to get
    // the no-catalog behaviour.
    c.Catalog = [this] { return withCatalog_ ? &catalog_ : nullptr; };
    c.MessageTitled = [this](const std::string& text, const std::string& title) {
      titled_.push_back(title + ": " + text);
    };
    c.BrowseFolder = [this](QWidget*, const std::string& start, const std::string& prompt) {
      browsed_.push_back(start + " | " + prompt);
      return pick_;
    };
    c.ChooseFile = [this](const files::FileDialogRequest& r) -> std::optional<std::string> {
      fileFilter_ = r.Filter;
      return chosenFile_;
    };
    c.MakePlate = [] { return std::make_unique<FakePlate>(); };
    c.ShowHelp = [this](const std::string& topic) { help_.push_back(topic); };
    return c;
  }

  // Adds an entry starting hoursFromNow hours after the pinned clock (2 gives 00:00 on the 13th)
  // and returns the plan's selected row, which the tests treat as the new entry.
  core::Observation& Add(const std::string& name, double hoursFromNow, int kind = 1) {
    auto obs = std::make_unique<core::Observation>(settings_);
    obs->name = name;
    obs->ObsType = kind;
    obs->StartJD = time_.NowJD() + hoursFromNow / 24;
    obs->AddFilterSet("", 600, 1, 3);
    // Passing false here adds the entry without the dialogs' checks; the prompter is then cleared
    // so each test sees only the messages its own steps cause.
    EXPECT_TRUE(plan_.AddObservation(std::move(obs), false));
    prompter_.said.clear();
    return plan_.At(plan_.SelectedRow());
  }

  // Rendered plan file text, compared before and after a refused edit to show that nothing in the
  // plan changed.
  std::string PlanBytes() {
    return files::RenderPlan(plan_, "", {}, files::WriterContext{"ann", "1.0.0"}).Bytes;
  }

  profile::ObservatorySettings settings_;
  // Every now-based expectation rests on this clock staying at kNow.
  core::testing::FixedClock clock_{kNow};
  core::testing::FixedTimeZone zone_;
  // Takes references to the clock, zone and settings, so those members must stay declared above
  // it; plan_ likewise depends on time_ and prompter_ being built first.
  core::Win32Time time_{clock_, zone_, settings_};
  ScriptedPrompter prompter_;
  core::Plan plan_{settings_, time_, prompter_, nullptr};
  NamesCatalog catalog_;
  bool withCatalog_ = true;
  std::vector<std::string> titled_, browsed_, help_;
  std::string pick_;
  std::optional<std::string> chosenFile_;
  std::string fileFilter_;
};

// --- frmAddTgt ---

TEST_F(DialogTest, AddStartsEmptyAndAddsWhatWasTyped) {
  frmAddTgt d(Context());
  d.InitForAdd(nullptr, 0);
  EXPECT_EQ(d.windowTitle(), "Add Target to Plan");
  EXPECT_TRUE(d.rbCoords->isChecked());
  EXPECT_EQ(d.txtImageDir->text(), "(default)");
  EXPECT_EQ(d.txtMinAlt->text(), "0");
  EXPECT_EQ(d.txtPA->text(), "0");
  EXPECT_FALSE(d.cmdOK->isEnabled());
  // The proposed start is ten minutes past the pinned 22:00, which the picker shows as 22:10:00.
  EXPECT_DOUBLE_EQ(d.dtpStartTime->Value(), kNow + dialogs::kTenMinutesDays);
  EXPECT_EQ(d.dtpStartTime->displayFormat(), "dd-MMM-yyyy HH:mm:ss");
  EXPECT_EQ(d.dtpStartTime->text(), "12-Dec-2026 22:10:00");

  // Typed key by key with surrounding spaces; the stored name below is trimmed.
  QTest::keyClicks(d.findChild<QLineEdit*>("txtName"), " Star 1 ");
  d.txtRA->setText("5 34 31.94");
  d.txtDec->setText("22.0145");
  d.txtPA->setText("359.9");
  EXPECT_TRUE(d.cmdOK->isEnabled());
  QTest::mouseClick(d.cmdOK, Qt::LeftButton);
  EXPECT_TRUE(d.OK());
  ASSERT_EQ(plan_.Count(), 1);
  const core::Observation& e = std::as_const(plan_).At(0);
  EXPECT_EQ(e.name, "Star 1");
  // 5 + 34/60 + 31.94/3600 = 5.575539 hours.
  EXPECT_NEAR(e.RA, 5.575539, 1e-6);
  EXPECT_DOUBLE_EQ(e.PA, 359.9);
  EXPECT_EQ(e.ObsType, core::kObsCoordinates);
  EXPECT_EQ(e.ImageDir, "");
}

TEST_F(DialogTest, AProposedStartFollowsThePreviousEntry) {
  core::Observation& prev = Add("Prev", 2);
  frmAddTgt d(Context());
  // The second argument acts as hours here: the entry starts at 00:00 on the 13th, plus one hour
  // gives 01:00, and the picker shows 01:00:10 once the after-previous gap is added.
  d.InitForAdd(&prev, 1.0);
  EXPECT_DOUBLE_EQ(d.dtpStartTime->Value(),
                   DateTimeToDayCount(DayCountToDateTime(
                       time_.JDToLocal(prev.StartJD + 1.0 / 24 + dialogs::kAfterPreviousDays))));
  EXPECT_EQ(d.dtpStartTime->text(), "13-Dec-2026 01:00:10");
}

// One row per target kind: the radio button to choose, whether a rotator is fitted, the angle text
// expected afterwards, and which controls should then be enabled.
struct KindCase {
  const char* radio;
  bool rotator;
  const char* angle;
  bool raEnabled, angleEnabled, orbitEnabled, searchEnabled;
};

class TargetKinds : public DialogTest, public ::testing::WithParamInterface<KindCase> {};

TEST_P(TargetKinds, ControlsFollowTheKind) {
  const KindCase& c = GetParam();
  settings_.HasRotator = c.rotator;
  frmAddTgt d(Context());
  d.InitForAdd(nullptr, 0);
  d.txtRA->setText("1");
  d.findChild<QRadioButton*>(c.radio)->setChecked(true);
  // Choosing a kind can post a notice, which is cleared so later checks start from an empty list.
  prompter_.said.clear();
  EXPECT_EQ(d.txtPA->text(), c.angle);
  EXPECT_EQ(d.txtRA->isEnabled(), c.raEnabled);
  // A disabled RA field is also emptied, so the "1" typed earlier survives only for the
  // coordinates kind.
  EXPECT_EQ(d.txtRA->text().isEmpty(), !c.raEnabled);
  EXPECT_EQ(d.cmdFromImage->isEnabled(), c.raEnabled);
  EXPECT_EQ(d.txtPA->isEnabled(), c.angleEnabled);
  EXPECT_EQ(d.chkOrbTrack->isEnabled(), c.orbitEnabled);
  EXPECT_EQ(d.cmdSearch->isEnabled(), c.searchEnabled);
  // Back to coordinates: an "n/a" becomes "0" with a rotator.
  d.rbCoords->setChecked(true);
  // Going back to coordinates keeps a numeric angle and turns "n/a" into "0" when a rotator is
  // present; without one the angle stays "n/a".
  EXPECT_EQ(d.txtPA->text(), c.rotator ? (std::string(c.angle) == "n/a" ? "0" : c.angle) : "n/a");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TargetKinds,
    ::testing::Values(KindCase{"rbDeepSky", true, "0", false, true, false, true},
                      KindCase{"rbMP", true, "0", false, true, true, false},
                      KindCase{"rbMajPlanet", false, "n/a", false, false, true, false},
                      KindCase{"rbScopePos", true, "n/a", false, false, false, false},
                      KindCase{"rbCoords", false, "n/a", true, false, false, false}));

TEST_F(DialogTest, DeepSkyNamesNeedTheCatalog) {
  frmAddTgt d(Context());
  d.InitForAdd(nullptr, 0);
  d.rbDeepSky->setChecked(true);
  EXPECT_TRUE(d.cmdSearch->isVisibleTo(&d));
  const int before = catalog_.lookups;
  QTest::keyClicks(d.txtName, "M31");
  // Three keystrokes give three lookups, one per intermediate text.
  EXPECT_EQ(catalog_.lookups - before, 3);  // every change is looked up
  EXPECT_FALSE(d.cmdOK->isEnabled());
  // Why, where the user looks: under the name box, and again for Enter on the disabled OK.
  EXPECT_EQ(d.lblNameReason->text().toStdString(), dialogs::kNotInCatalog);
  prompter_.said.clear();
  // Enter on the name box tries OK, which is disabled, so the reason is posted once as a message.
  QTest::keyClick(d.txtName, Qt::Key_Return);
  ASSERT_EQ(prompter_.said.size(), 1u);
  EXPECT_EQ(prompter_.said[0].text, dialogs::kNotInCatalog);
  EXPECT_FALSE(d.OK());
  d.txtName->setText("M 31");
  EXPECT_TRUE(d.cmdOK->isEnabled());
  EXPECT_TRUE(d.lblNameReason->text().isEmpty());

  // Without a catalog a deep-sky name is accepted unchecked and the search button is hidden.
  withCatalog_ = false;
  frmAddTgt without(Context());
  without.InitForAdd(nullptr, 0);
  without.rbDeepSky->setChecked(true);
  without.txtName->setText("M31");
  EXPECT_TRUE(without.cmdOK->isEnabled());
  EXPECT_FALSE(without.cmdSearch->isVisibleTo(&without));
}

TEST_F(DialogTest, MajorPlanetNamesAreChecked) {
  frmAddTgt d(Context());
  d.InitForAdd(nullptr, 0);
  d.rbMajPlanet->setChecked(true);
  // "Moon" and the misspelt "Jupitor" are both refused with the same reason.
  for (const char* name : {"Moon", "Jupitor"}) {
    d.txtName->setText(name);
    EXPECT_FALSE(d.cmdOK->isEnabled()) << name;
    EXPECT_EQ(d.lblNameReason->text().toStdString(), dialogs::kNotMajorPlanet) << name;
  }
  // Lower case passes the check, and the stored name below is capitalised.
  d.txtName->setText("jupiter");
  EXPECT_TRUE(d.cmdOK->isEnabled());
  EXPECT_TRUE(d.lblNameReason->text().isEmpty());
  d.cmdOK_Click();
  ASSERT_TRUE(d.OK());
  EXPECT_EQ(plan_.At(0).name, "Jupiter");
  EXPECT_EQ(plan_.At(0).ObsType, core::kObsMajorPlanet);
}

TEST_F(DialogTest, CurrentPositionNoticeOnlyWhenChosen) {
  core::Observation& scope = Add("Here", 1, core::kObsCurrentPosition);
  frmAddTgt edit(Context());
  // Opening an existing scope-position entry for edit posts no notice; only choosing that kind
  // while adding does.
  edit.InitForEdit(scope);
  EXPECT_TRUE(prompter_.said.empty());
  EXPECT_EQ(edit.txtPA->text(), "n/a");
  frmAddTgt add(Context());
  add.InitForAdd(nullptr, 0);
  add.rbScopePos->setChecked(true);
  ASSERT_EQ(prompter_.said.size(), 1u);
  EXPECT_EQ(prompter_.said[0].text, dialogs::kFirstTarget);
  EXPECT_EQ(prompter_.said[0].icon, core::MsgIcon::Information);
}

TEST_F(DialogTest, EditShowsTheEntryInItsFormats) {
  core::Observation& e = Add("Star", 2);
  e.RA = 5.575539;
  e.Dec = 22.0145;
  e.PA = 0;
  e.MinAlt = 12.5;
  e.ImageDir = "M1";
  e.Dithering = true;
  frmAddTgt d(Context());
  d.InitForEdit(e);
  EXPECT_EQ(d.windowTitle(), "Edit Star");
  EXPECT_EQ(d.txtRA->text(), "05:34:31.94");
  // 0.0145 degrees is 0.87 arcminutes, shown as 00 minutes and 52.2 seconds.
  EXPECT_EQ(d.txtDec->text(), "22 00 52.2");
  EXPECT_EQ(d.txtPA->text(), "0.0");
  EXPECT_EQ(d.txtMinAlt->text(), "12.5");
  // A relative image folder is shown under the "(default)" prefix.
  EXPECT_EQ(d.txtImageDir->text(), "(default)/M1");
  EXPECT_TRUE(d.chkDither->isChecked());
  EXPECT_TRUE(d.cmdOK->isEnabled());
}

TEST_F(DialogTest, ARefusedEditThenCancelLeavesThePlanBytes) {
  Add("First", 1);
  core::Observation& second = Add("Second", 3);
  const std::string before = PlanBytes();
  frmAddTgt d(Context());
  d.InitForEdit(second);
  d.txtName->setText("Renamed");
  d.txtRA->setText("1 2 3");
  d.txtDec->setText("4");
  // 0.01 day is 14.4 minutes past the first entry's start.
  d.dtpStartTime->SetValue(time_.JDToLocal(std::as_const(plan_).At(0).StartJD) + 0.01);
  d.cmdOK_Click();  // starts inside "First": refused
  EXPECT_FALSE(d.OK());
  ASSERT_FALSE(prompter_.said.empty());
  d.cmdCancel_Click();
  EXPECT_EQ(PlanBytes(), before);
}

// Angle and minimum-altitude texts with the message expected on OK, or an empty message when the
// entry should be accepted.
struct OkCase {
  const char* angle;
  const char* minAlt;
  const char* message;  ///< "" when accepted
};

class TargetOk : public DialogTest, public ::testing::WithParamInterface<OkCase> {};

TEST_P(TargetOk, AngleAndAltitudeLimits) {
  const OkCase& c = GetParam();
  frmAddTgt d(Context());
  d.InitForAdd(nullptr, 0);
  d.txtName->setText("T");
  d.txtRA->setText("1");
  d.txtDec->setText("2");
  d.txtPA->setText(c.angle);
  d.txtMinAlt->setText(c.minAlt);
  d.cmdOK_Click();
  // Accepted cases take an angle up to 359.9 and an altitude up to 90; 360, -1 and 90.5 are
  // refused with one exclamation and nothing is added.
  EXPECT_EQ(d.OK(), std::string(c.message).empty());
  if (!d.OK()) {
    ASSERT_EQ(prompter_.said.size(), 1u);
    EXPECT_EQ(prompter_.said[0].text, c.message);
    EXPECT_EQ(prompter_.said[0].icon, core::MsgIcon::Exclamation);
    EXPECT_EQ(plan_.Count(), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, TargetOk,
                         ::testing::Values(OkCase{"359.9", "90", ""},
                                           OkCase{"360", "0", dialogs::kBadAngle},
                                           OkCase{"-1", "0", dialogs::kBadAngle},
                                           OkCase{"0", "90.5", dialogs::kBadMinAlt}));

// Hour typed on the 12th, the day the start must end on, and the message expected, if any.
struct LeaveCase {
  int hour;
  int expectedDay;      ///< day of the start afterwards
  const char* message;  ///< "" when none
};

class StartLeave : public DialogTest, public ::testing::WithParamInterface<LeaveCase> {};

TEST_P(StartLeave, TheLeaveRuleRunsOnceBeforeOk) {
  const LeaveCase& c = GetParam();
  frmAddTgt d(Context());
  d.InitForAdd(nullptr, 0);
  d.txtName->setText("T");
  d.txtRA->setText("1");
  d.txtDec->setText("2");
  // Typed into the picker (a user edit, not a committed one).
  d.dtpStartTime->setDateTime(DayCountToDateTime(MakeDate(2026, 12, 12, c.hour, 0, 0)));
  d.cmdOK_Click();
  const std::string message = c.message;
  if (message.empty()) {
    // An accepted start may still post an information notice, but never a warning.
    EXPECT_TRUE(prompter_.said.empty() || prompter_.said.back().icon == core::MsgIcon::Information);
    EXPECT_TRUE(d.OK());
  } else {
    ASSERT_EQ(prompter_.said.size(), 1u);
    EXPECT_EQ(prompter_.said[0].text, message);
    EXPECT_FALSE(d.OK());
    EXPECT_EQ(plan_.Count(), 0);
  }
  EXPECT_EQ(core::SplitDate(d.dtpStartTime->Value()).Day, c.expectedDay);
}

// With now at 22:00 on the 12th, 01:00 is taken as the next morning and moves to the 13th, 21:00
// is one hour past and refused, and 23:00 is kept.
INSTANTIATE_TEST_SUITE_P(Cases, StartLeave,
                         ::testing::Values(LeaveCase{1, 13, ""},  // after midnight
                                           LeaveCase{21, 12, dialogs::kStartInPast},
                                           LeaveCase{23, 12, ""}));

TEST_F(DialogTest, FoldersShowAndStore) {
  pick_ = std::string(kDocs) + "/Korvo Astronomy/Images/M31";
  frmAddTgt d(Context());
  d.InitForAdd(nullptr, 0);
  d.cmdBrowse_Click();
  ASSERT_EQ(browsed_.size(), 1u);
  EXPECT_EQ(browsed_[0],
            std::string(kDocs) + "/Korvo Astronomy/Images | Folder for images of this target");
  // A pick inside the images folder is shown relative to "(default)".
  EXPECT_EQ(d.txtImageDir->text(), "(default)/M31");
  pick_ = std::string(kDocs) + "/Korvo Astronomy/ImagesOld/M31";
  d.cmdBrowse_Click();
  // A pick outside it is shown by its tail after a leading ellipsis, while the full path is what
  // gets stored.
  EXPECT_EQ(d.txtImageDir->text(), "...ronomy/ImagesOld/M31");
  d.txtName->setText("T");
  d.txtRA->setText("1");
  d.txtDec->setText("2");
  d.cmdOK_Click();
  ASSERT_EQ(plan_.Count(), 1);
  EXPECT_EQ(std::as_const(plan_).At(0).ImageDir, pick_);
}

TEST_F(DialogTest, FromImageFillsOrReportsUnderTheReadersTitle) {
  frmAddTgt d(Context());
  d.InitForAdd(nullptr, 0);
  // chosenFile_ is still empty here, so the chooser returns nothing and no field changes.
  d.cmdFromImage_Click();  // cancelled: nothing happens
  EXPECT_EQ(d.txtName->text(), "");
  chosenFile_ = "/images/ngc7000.fts";
  d.cmdFromImage_Click();
  EXPECT_EQ(fileFilter_, "FITS Images (*.fts;*.fit;*.fits)|*.fts;*.fit;*.fits|All files (*.*)|*.*");
  EXPECT_EQ(d.txtName->text(), "NGC 7000");
  // 20.9789 hours gives 20 h, 58.734 min, so 58 min and 44.04 s.
  EXPECT_EQ(d.txtRA->text(), "20:58:44.04");
  // 44.3333 degrees gives 19.998 arcminutes, shown as 19' and 59.9", with a UTF-8 degree sign.
  EXPECT_EQ(d.txtDec->text(), "44\xC2\xB0 19' 59.9\"");
  // The fake plate's roll of 30 is shown as an angle of 150.0.
  EXPECT_EQ(d.txtPA->text(), "150.0");
  chosenFile_ = "/images/bad.fts";
  d.txtName->setText("kept");
  d.cmdFromImage_Click();
  ASSERT_EQ(titled_.size(), 1u);
  // A reader failure is shown under the error's source as title, and the fields already typed stay
  // unchanged.
  EXPECT_EQ(titled_[0], std::string(fits::kReaderSource) + ": The file /images/bad.fts is bad.");
  EXPECT_EQ(d.txtName->text(), "kept");
}

// --- through the main window's commands ---

TEST_F(DialogTest, MainWindowCommandsOpenTheDialogs) {
  namespace fs = std::filesystem;
  // The process id keeps concurrent runs from sharing one profile directory; it is removed after
  // the window is gone.
  const fs::path dir = fs::temp_directory_path() / ("korvo-dlg-main-" + std::to_string(getpid()));
  fs::create_directories(dir);
  profile::Config config(dir / "ActiveProfile.xml", prompter_);
  core::StartupState startup;
  DocumentService documents(prompter_, "true");
  QtFileChooser chooser;
  WindowSeams seams;
  AddDialogSeams(seams, [this] { return Context(); });
  // Four yes answers are queued for confirmations the main window may ask for during these
  // commands.
  for (int i = 0; i < 4; ++i) prompter_.Answer(true);
  {
    frmMain w(MainContext{plan_, settings_, config, startup, prompter_, documents, chooser,
                          WindowPaths{dir / "help", dir / "TipOfDay.txt", dir / "TipState.txt",
                                      dir / "Profiles"}},
              std::move(seams));
    // A mouse-up on the target list refreshes the menu and button states checked below.
    w.lstTargets_MouseUp(QPoint(5, 5), false);
    EXPECT_TRUE(w.mnuAddTarget->isEnabled());
    EXPECT_TRUE(w.mnuAddCalFrames->isEnabled());
    EXPECT_TRUE(w.cmdStartup->isEnabled());

    // Queued before the command so it drives the dialog that the command opens modally.
    testing::WhenModalIs<frmAddTgt>([](frmAddTgt* d) {
      d->txtName->setText("Vega");
      d->txtRA->setText("18 36 56");
      d->txtDec->setText("38 47 1");
      d->cmdOK_Click();
    });
    w.mnuAddTarget_Click();
    ASSERT_EQ(plan_.Count(), 1);

    plan_.Select(0);
    w.lstTargets_Click();
    testing::WhenModalIs<frmAddTgt>([](frmAddTgt* d) {
      // Reopening for edit shows the typed RA in colon form with two decimals.
      EXPECT_EQ(d->txtRA->text(), "18:36:56.00");
      d->txtName->setText("Vega 2");
      d->cmdOK_Click();
    });
    w.mnuEditTarget_Click();
    EXPECT_EQ(std::as_const(plan_).At(0).name, "Vega 2");

    testing::WhenModalIs<frmAddCal>([](frmAddCal* d) { d->cmdOK_Click(); });
    w.mnuAddCalFrames_Click();
    ASSERT_EQ(plan_.Count(), 2);
    // Accepting the calibration dialog untouched makes a dark named from the defaults set in the
    // fixture.
    EXPECT_EQ(std::as_const(plan_).At(1).name, "Dark (5x120sec@bin2)");

    testing::WhenModalIs<frmStartupOpts>([](frmStartupOpts* d) {
      d->chkChill->setChecked(true);
      d->cmdOK->click();
    });
    w.cmdStartup_Click();
    // Ticking the chill step fills in the pinned now, which the dialog writes to the plan on OK.
    EXPECT_DOUBLE_EQ(plan_.m_dtChillTime, kNow);
    // The changed flag is cleared before the window is destroyed at the end of this block.
    plan_.PlanChanged = false;
  }
  fs::remove_all(dir);
}

// --- frmAddCal ---

TEST_F(DialogTest, CalibrationKindsNamesAndNumbers) {
  frmAddCal d(Context());
  d.InitForAdd(nullptr, 0);
  EXPECT_EQ(d.windowTitle(), "Add Cal Frame to Plan");
  EXPECT_TRUE(d.rbDark->isChecked());
  EXPECT_EQ(d.txtExposure->text(), "120");
  EXPECT_EQ(d.txtCount->text(), "5");
  EXPECT_EQ(d.txtBinning->text(), "2");
  // Bias frames force a zero exposure and lock the field; switching back to dark restores the 120
  // s default.
  d.rbBias->setChecked(true);
  EXPECT_EQ(d.txtExposure->text(), "0");
  EXPECT_FALSE(d.txtExposure->isEnabled());
  d.rbDark->setChecked(true);
  EXPECT_EQ(d.txtExposure->text(), "120");
  d.txtExposure->setText("60");
  d.txtCount->setText("10");
  d.txtBinning->setText("1");
  d.txtCount->setText("70000");
  // A count of 70000 is refused with the not-a-number message and nothing is added.
  d.cmdOK_Click();
  ASSERT_EQ(prompter_.said.size(), 1u);
  EXPECT_EQ(prompter_.said[0].text, dialogs::kNotANumber);
  d.txtCount->setText("10");
  d.cmdOK_Click();
  ASSERT_EQ(plan_.Count(), 1);
  EXPECT_EQ(std::as_const(plan_).At(0).name, "Dark (10x60sec@bin1)");
  EXPECT_EQ(std::as_const(plan_).At(0).ObsType, core::kObsDark);
}

TEST_F(DialogTest, CalibrationEditShowsItsOwnExposure) {
  core::Observation& dark = Add("Dark (3x300sec@bin1)", 2, core::kObsDark);
  // Sets the entry's exposure to 300 s and count to 3, which the edit dialog must show instead of
  // the defaults.
  dark.SetCalFrames(300, 1, 3);
  frmAddCal d(Context());
  d.InitForEdit(dark);
  EXPECT_EQ(d.windowTitle(), "Edit Cal Frame");
  EXPECT_EQ(d.txtExposure->text(), "300");
  EXPECT_EQ(d.txtCount->text(), "3");

  core::Observation& star = Add("Star", 5);
  frmAddCal wrong(Context());
  // Opening a non-calibration entry in the calibration dialog posts the not-a-cal-frame message.
  wrong.InitForEdit(star);
  ASSERT_EQ(prompter_.said.size(), 1u);
  EXPECT_EQ(prompter_.said[0].text, dialogs::kNotCalFrame);
}

TEST_F(DialogTest, CalibrationRefusedNumbersThenCancelLeaveThePlan) {
  core::Observation& dark = Add("Dark (3x300sec@bin1)", 2, core::kObsDark);
  dark.SetCalFrames(300, 1, 3);
  const std::string before = PlanBytes();
  frmAddCal d(Context());
  d.InitForEdit(dark);
  d.txtExposure->setText("abc");
  // Both the start and the unreadable exposure are thrown away by Cancel, so the rendered plan
  // stays byte for byte the same.
  d.dtpStartTime->SetValue(kNow + 0.3);
  d.cmdOK_Click();
  d.cmdCancel_Click();
  EXPECT_EQ(PlanBytes(), before);
}

// The window must be active for focus changes to reach the picker's leave rule.
TEST_F(DialogTest, LeavingAnEarlyStartForCancelAsksNothing) {
  frmAddCal d(Context());
  d.InitForAdd(nullptr, 0);
  d.show();
  d.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
  d.dtpStartTime->setFocus();
  // One hour before now, so leaving the field would normally warn.
  d.dtpStartTime->setDateTime(DayCountToDateTime(kNow - 1.0 / 24));
  d.cmdCancel->setFocus();
  EXPECT_TRUE(prompter_.said.empty());
  // Any other control runs the rule, which keeps the focus on the field.
  d.dtpStartTime->setFocus();
  d.txtExposure->setFocus();
  ASSERT_EQ(prompter_.said.size(), 1u);
  EXPECT_EQ(prompter_.said[0].text, dialogs::kStartInPast);
  EXPECT_TRUE(d.dtpStartTime->hasFocus());
}

TEST_F(DialogTest, CalibrationStartTwoDaysAheadIsPulledBack) {
  frmAddCal d(Context());
  d.InitForAdd(nullptr, 0);
  d.show();
  d.dtpStartTime->setFocus();
  d.dtpStartTime->setDateTime(DayCountToDateTime(kNow + 2.1));
  QTest::keyClick(d.dtpStartTime, Qt::Key_Return);  // a committed edit
  // A start 2.1 days ahead is brought back by two whole days to 0.1 day ahead.
  EXPECT_NEAR(d.dtpStartTime->Value(), kNow + 0.1, 1e-5);
}

// --- frmStartupOpts ---

TEST_F(DialogTest, StartupOptionsTickFillWarnAndCommit) {
  // A dome-open time makes that step start ticked, and the chill step starts unticked with its
  // picker disabled.
  plan_.m_dtDomeOpenTime = kNow + 0.05;
  plan_.m_iChillTemp = -20;
  {
    frmStartupOpts d(plan_, prompter_);
    EXPECT_EQ(d.windowTitle(), "Startup Events");
    EXPECT_TRUE(d.chkDomeOpen->isChecked());
    EXPECT_FALSE(d.chkChill->isChecked());
    EXPECT_FALSE(d.dtpChillTime->isEnabled());
    EXPECT_EQ(d.txtCoolerTemp->text(), "-20");
    d.chkChill->setChecked(true);
    EXPECT_DOUBLE_EQ(d.dtpChillTime->Value(), kNow);
    EXPECT_TRUE(d.txtCoolerTemp->isEnabled());
    // An open time an hour ago: warned, kept.
    d.show();
    d.dtpOpenTime->setFocus();
    d.dtpOpenTime->setDateTime(DayCountToDateTime(MakeDate(2026, 12, 12, 21, 0, 0)));
    // Leaving the field commits it (Enter would commit it and press OK).
    d.dtpOpenTime->CommitIfChanged();
    ASSERT_EQ(prompter_.said.size(), 1u);
    // The past open time is warned about but kept, as the next check shows.
    EXPECT_EQ(prompter_.said[0].text, dialogs::kOpenInPast);
    EXPECT_DOUBLE_EQ(d.dtpOpenTime->Value(), MakeDate(2026, 12, 12, 21, 0, 0));
    d.txtCoolerTemp->setText("-25");
    d.cmdOK->click();
  }
  EXPECT_DOUBLE_EQ(plan_.m_dtDomeOpenTime, MakeDate(2026, 12, 12, 21, 0, 0));
  EXPECT_DOUBLE_EQ(plan_.m_dtChillTime, kNow);
  EXPECT_EQ(plan_.m_iChillTemp, -25);
  {
    frmStartupOpts d(plan_, prompter_);
    d.chkChill->setChecked(false);
    d.txtCoolerTemp->setText("cold");
  }  // unloaded without closing (program end)
  // Destroying the dialog still writes its state: the unticked chill step becomes 0, and the
  // unreadable temperature leaves -25 in place.
  EXPECT_EQ(plan_.m_dtChillTime, 0);
  EXPECT_EQ(plan_.m_iChillTemp, -25);
  {
    // A chill time typed 21 hours back and the dialog closed from the field: tomorrow's.
    frmStartupOpts d(plan_, prompter_);
    d.chkChill->setChecked(true);
    d.dtpChillTime->setDateTime(DayCountToDateTime(kNow - 21.0 / 24));
    d.cmdOK->click();
  }
  // 21 hours back plus one day is 3 hours ahead of now.
  EXPECT_NEAR(plan_.m_dtChillTime, kNow + 3.0 / 24, 1e-6);
}

TEST_F(DialogTest, StartupOptionsCancelAndEscapeChangeNothing) {
  plan_.m_dtDomeOpenTime = 0;
  plan_.m_dtChillTime = kNow + 0.1;
  plan_.m_iChillTemp = -15;
  for (const bool escape : {false, true}) {
    SCOPED_TRACE(escape ? "Escape" : "Cancel");
    frmStartupOpts d(plan_, prompter_);
    d.show();
    // The unticked step's picker shows no date, not the zero date.
    EXPECT_FALSE(d.dtpOpenTime->isEnabled());
    // Reads the text the picker's inner line edit shows, trimmed, so a blank display reads as
    // empty.
    const auto shown = [](const StartTimePicker* p) {
      return p->findChild<QLineEdit*>()->text().trimmed().toStdString();
    };
    EXPECT_EQ(shown(d.dtpOpenTime), "");
    EXPECT_NE(shown(d.dtpChillTime), "");
    d.chkDomeOpen->setChecked(true);
    // Ticking the open step fills in the pinned 22:00.
    EXPECT_EQ(shown(d.dtpOpenTime), "12-Dec-2026 22:00:00") << "ticking fills in now";
    d.chkChill->setChecked(false);
    EXPECT_EQ(shown(d.dtpChillTime), "");
    d.txtCoolerTemp->setText("-30");
    if (escape) {
      QTest::keyClick(&d, Qt::Key_Escape);
    } else {
      d.cmdCancel->click();
    }
    EXPECT_FALSE(d.isVisible());
  }
  // Neither Cancel nor Escape writes anything, so all three values keep the ones set before the
  // loop.
  EXPECT_EQ(plan_.m_dtDomeOpenTime, 0);
  EXPECT_DOUBLE_EQ(plan_.m_dtChillTime, kNow + 0.1);
  EXPECT_EQ(plan_.m_iChillTemp, -15);
}

// --- frmDeepSkySearch over a generated catalog ---

class SearchTest : public DialogTest {
 protected:
  // Builds a catalog file of names NGC 1 to NGC names plus M 31, sorted and encoded by the fixture
  // helpers, then opens it; each call replaces the catalog held before.
  gallet::Catalog* Catalog(int names) {
    std::vector<gallet::testing::Entry> entries;
    for (int i = 1; i <= names; ++i) entries.push_back({"NGC " + std::to_string(i), 1, 2});
    entries.push_back({"M 31", 0.7f, 41.3f});
    std::string bytes;
    for (const auto& e : gallet::testing::Sorted(entries)) bytes += gallet::testing::Record(e);
    const auto file = dir_.Write("Gallet.dat", bytes);
    catalog_.reset(gallet_open_catalog(file.c_str()));
    return catalog_.get();
  }
  // The dialog gets the catalog through a callback and records help topics into the fixture.
  frmDeepSkySearch& Dialog(int names) {
    gallet::Catalog* c = Catalog(names);
    search_ = std::make_unique<frmDeepSkySearch>(
        prompter_, [c] { return c; }, [this](const std::string& t) { help_.push_back(t); });
    return *search_;
  }
  // Members are destroyed in reverse order, so the dialog goes before the catalog it reads and the
  // catalog before the directory holding its file.
  gallet::testing::TempDir dir_;
  std::unique_ptr<gallet::Catalog> catalog_;
  std::unique_ptr<frmDeepSkySearch> search_;
};

TEST_F(SearchTest, AtMostFiveHundredNamesAndTheMessageOnlyPastThem) {
  // 500 names fill the list exactly; 501 names still show 500 entries and post the too-many
  // message once.
  for (int names : {500, 501}) {
    SCOPED_TRACE(names);
    prompter_.said.clear();
    frmDeepSkySearch& d = Dialog(names);
    EXPECT_TRUE(d.rbStartsWith->isChecked());
    // Search stays disabled until a pattern is typed.
    EXPECT_FALSE(d.cmdSearch->isEnabled());
    d.txtSearchPat->setText("NGC");
    d.cmdSearch_Click();
    EXPECT_EQ(d.lstFoundObjects->count(), 500);
    if (names == 501) {
      ASSERT_EQ(prompter_.said.size(), 1u);
      EXPECT_EQ(prompter_.said[0].text, dialogs::kTooManyMatches);
    } else {
      EXPECT_TRUE(prompter_.said.empty());
    }
  }
}

TEST_F(SearchTest, NoMatchAndBadPatternsKeepTheList) {
  frmDeepSkySearch& d = Dialog(20);
  d.txtSearchPat->setText("NGC 1");
  d.cmdSearch_Click();
  EXPECT_EQ(d.lstFoundObjects->count(), 11);  // NGC 1, NGC 10..19
  d.txtSearchPat->setText("M31");
  d.cmdSearch_Click();
  ASSERT_EQ(prompter_.said.size(), 1u);
  // In starts-with mode the pattern is reported with a leading "^"; a failed search leaves the
  // previous results in the list.
  EXPECT_EQ(prompter_.said[0].text, dialogs::NoMatchMessage("^M31"));
  EXPECT_EQ(d.lstFoundObjects->count(), 11);
  d.rbContains->setChecked(true);
  // An unbalanced parenthesis in contains mode posts some error message and also keeps the list.
  d.txtSearchPat->setText("(");
  d.cmdSearch_Click();
  ASSERT_EQ(prompter_.said.size(), 2u);
  EXPECT_FALSE(prompter_.said[1].text.empty());
  EXPECT_EQ(d.lstFoundObjects->count(), 11);
}

TEST_F(SearchTest, OkNeedsASelectionCancelReturnsNothing) {
  frmDeepSkySearch& d = Dialog(20);
  // Only M 31 starts with "M ", so the list holds one row.
  d.txtSearchPat->setText("M ");
  d.cmdSearch_Click();
  EXPECT_FALSE(d.cmdOK->isEnabled());
  d.lstFoundObjects->setCurrentRow(0);
  EXPECT_TRUE(d.cmdOK->isEnabled());
  d.cmdOK_Click();
  EXPECT_EQ(d.m_sSelectedObject, "M 31");
  d.cmdCancel_Click();
  // Cancel and the close box both clear the selected name, while the pattern text is kept.
  EXPECT_EQ(d.m_sSelectedObject, "");
  d.m_sSelectedObject = "x";
  d.reject();  // the close box
  EXPECT_EQ(d.m_sSelectedObject, "");
  EXPECT_EQ(d.txtSearchPat->text(), "M ");  // kept for the next use
}

TEST_F(SearchTest, SearchNamesFillsTheTargetName) {
  frmDeepSkySearch& search = Dialog(20);
  DialogContext c = Context();
  // Points the target dialog at this fixture's search dialog, whose chosen name is copied into the
  // target name.
  c.SearchDialog = [&search] { return &search; };
  frmAddTgt d(c);
  d.InitForAdd(nullptr, 0);
  d.rbDeepSky->setChecked(true);
  testing::WhenModalIs<frmDeepSkySearch>([](frmDeepSkySearch* s) {
    s->txtSearchPat->setText("M ");
    s->cmdSearch_Click();
    s->lstFoundObjects->setCurrentRow(0);
    s->cmdOK_Click();
  });
  d.cmdSearch_Click();
  EXPECT_EQ(d.txtName->text(), "M 31");
}

}  // namespace
}  // namespace korvo::ui
