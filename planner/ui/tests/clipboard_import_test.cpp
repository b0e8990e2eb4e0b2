/*
 * Tests the clipboard import dialog for the Mosaic, SkyTools and SkyData formats, and the
 * main-window menu commands that open it. The fixture pins the clock to 05-Dec-2026 20:00 UTC with
 * the observatory at UTC+0, so planner-local time and UTC agree. It builds a plan, a scripted
 * prompter, preset names and a text clipboard in a temporary folder of its own for each test.
 * Dialog tests call frmImport directly; menu tests open frmMain with the import seams and use
 * WhenModalIs to press buttons on the modal dialog. The last test renders the plan built from a
 * JSON description and compares its bytes with the window's.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "planner/app/startup.h"
#include "planner/core/observation.h"
#include "planner/core/plan.h"
#include "planner/dialogs/import_rules.h"
#include "planner/dialogs/target_rules.h"
#include "planner/editor/image_set_editor.h"
#include "planner/files/cli/plan_description.h"
#include "planner/files/clipboard_import.h"
#include "planner/files/plan_writer.h"
#include "planner/presets/preset_store.h"
#include "planner/profile/config.h"
#include "planner/profile/settings.h"
#include "planner/time/datetime.h"
#include "planner/time/testing/fixed_clock.h"
#include "planner/time/testing/scripted_prompter.h"
#include "planner/time/win32time.h"
#include "planner/ui/frm_import.h"
#include "planner/ui/frm_main.h"
#include "planner/ui/import_commands.h"
#include "planner/ui/seams.h"
#include "planner/ui/services.h"
#include "planner/ui/start_time_picker.h"
#include "planner/ui/tool_tip.h"
#include "ui_test_support.h"

namespace korvo::ui {
namespace {

namespace fs = std::filesystem;
using core::MakeDate;
using core::testing::ScriptedPrompter;
using files::ClipboardFormat;
using testing::WhenModalIs;

// The pinned wall clock (UTC, the observatory on UTC too): 05-Dec-2026 20:00:00.
const double kNow = MakeDate(2026, 12, 5, 20, 0, 0);
// Day-count fractions: a second is 1/86400 of a day and a minute 1/1440.
constexpr double kSecond = 1.0 / 86400;
constexpr double kMinute = 1.0 / 1440;

// Two mosaic frames in the clipboard's column layout. The first line alone is refused as
// kJustOneFrame, and both together import as Mosaic-A1 and a second row.
constexpr const char* kMosaic =
    "  1  A   1    5.5880000   -5.3911111\n"
    "  2  A   2    5.5956667   -5.3911111\n";

// A clipboard that returns the set text and counts reads, so a test can show a menu never read it.
class TextClipboard final : public ClipboardSource {
 public:
  std::string Text() override {
    ++reads;
    return text;
  }
  std::string text;
  int reads = 0;
};

/// The presets store as the dialog sees it: names, and a presets dialog that adds one.
class FakePresets final : public PresetSeam {
 public:
  std::vector<std::string> PresetNames() override { return names; }
  // Adding a name makes the dialog's refill of its presets list visible.
  void ShowPresetsDialog(QWidget*) override { names.push_back("Added"); }
  void ApplyPreset(const std::string&, editor::ImageSetEditor&) override {}
  void SaveAsPreset(QWidget*, const editor::EditorState&) override {}
  std::vector<std::string> names;
};

template <class T>
T* Find(QWidget* w, const char* name) {
  // A missing child records a non-fatal failure naming it and yields null.
  T* child = w->findChild<T*>(QString::fromUtf8(name));
  EXPECT_NE(child, nullptr) << name;
  return child;
}

class ImportDialogTest : public ::testing::Test {
 protected:
  ImportDialogTest() {
    testing::App();
    (void)PlainText("");
    settings.DisableTiming = false;
    settings.HasRotator = true;
    settings.DisableBalloons = true;
    settings.UseObsLocalTime = true;  // at UTC + 0: the pinned clock is planner-local time
    settings.ObsTimeFromUTC = 0;
    settings.DefImageInterval = 60;
    settings.DefImageCount = 2;
    settings.DefImageBinning = 1;
    // The time zone is read again after the settings above change the observatory offset.
    time.RefreshTimeZone();
    // The folder name holds the process id and the test name, so runs and tests never share files.
    // It is removed first, so each test starts empty.
    dir = fs::temp_directory_path() /
          ("korvo-import-ui-" + std::to_string(getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir / "Plans");
    config = std::make_unique<profile::Config>(dir / "ActiveProfile.xml", prompter);
  }
  ~ImportDialogTest() override {
    // The window is destroyed before the folder it uses is removed.
    window.reset();
    fs::remove_all(dir);
  }

  // The help callback records each requested topic in `help`, so tests can read the last one.
  std::unique_ptr<frmImport> Dialog(ClipboardFormat format) {
    return std::make_unique<frmImport>(
        format, ImportDialogContext{plan, settings, prompter, &presets,
                                    [this](const std::string& topic) { help.push_back(topic); }});
  }

  void AddTarget(const std::string& name, double startLocal) {
    auto obs = std::make_unique<core::Observation>(settings);
    obs->name = name;
    obs->ObsType = core::kObsCoordinates;
    // The start is given in local time and stored as a JD, with one 300-second filter set.
    obs->StartJD = time.LocalToJD(startLocal);
    obs->AddFilterSet("", 300, 1, 1);
    ASSERT_TRUE(plan.AddObservation(std::move(obs), false));
  }

  ImportServices Services() {
    return ImportServices{
        plan, settings, prompter, *config, clipboard, &presets, [this](const std::string& topic) {
          help.push_back(topic);
        }};
  }

  frmMain& OpenWindow() {
    // Both plan folders point into the temporary folder; help files come from the data directory.
    startup.DefaultPlansFolder = startup.LastPlansFolder = (dir / "Plans").string();
    WindowSeams seams;
    // The import seams call Services each time a menu command needs them.
    AddImportSeams(seams, [this] { return Services(); });
    const WindowPaths paths{fs::path(KORVO_DATA_DIR) / "help", dir / "TipOfDay.txt",
                            dir / "TipState.txt", dir / "Profiles"};
    window = std::make_unique<frmMain>(
        MainContext{plan, settings, *config, startup, prompter, documents, chooser, paths},
        std::move(seams));
    window->show();
    return *window;
  }

  /// Clicks Import once the import dialog is up.
  void ImportWhenShown(std::function<void(frmImport*)> before = {}) {
    // Runs the optional setup on the dialog once it is modal, then clicks Import.
    WhenModalIs<frmImport>([before = std::move(before)](frmImport* d) {
      if (before) before(d);
      d->cmdImport->click();
    });
  }

  // Members initialise in declaration order. settings, clock and zone come before time, and time
  // and prompter before plan, which take them in their initialisers.
  profile::ObservatorySettings settings;
  core::testing::FixedClock clock{kNow};
  core::testing::FixedTimeZone zone{0, 0};
  core::Win32Time time{clock, zone, settings};
  ScriptedPrompter prompter;
  core::Plan plan{settings, time, prompter, nullptr};
  FakePresets presets;
  TextClipboard clipboard;
  std::vector<std::string> help;
  fs::path dir;
  std::unique_ptr<profile::Config> config;
  core::StartupState startup;
  DocumentService documents{prompter};
  QtFileChooser chooser;
  std::unique_ptr<frmMain> window;
};

// --- the dialogs ---

TEST_F(ImportDialogTest, LoadShowsEachFormsTextsAndStartsAMinuteAndASecondFromNow) {
  // Targets in the plan but none selected: still from now.
  AddTarget("Later", kNow + 0.1);
  // Index -1 clears the selection, so the earliest start is measured from now rather than from the
  // rows.
  plan.Select(-1);
  for (ClipboardFormat format :
       {ClipboardFormat::Mosaic, ClipboardFormat::SkyTools, ClipboardFormat::SkyData}) {
    const dialogs::ImportTexts& texts = dialogs::TextsFor(format);
    std::unique_ptr<frmImport> d = Dialog(format);
    SCOPED_TRACE(texts.FormName);
    EXPECT_EQ(d->objectName().toStdString(), texts.FormName);
    EXPECT_EQ(d->windowTitle().toStdString(), texts.Caption);
    EXPECT_EQ(Find<QLabel>(d.get(), "lblInstruction")->text().toStdString(), texts.Instruction);
    auto* picker = Find<StartTimePicker>(d.get(), "dtpStartTime");
    EXPECT_EQ(picker->toolTip().toStdString(), texts.PickerTip);
    // The earliest start is now plus a minute, 20:01:00. The picker starts one second later, at
    // 20:01:01.
    EXPECT_EQ(picker->text().toStdString(), "05-Dec-2026 20:01:01");
    EXPECT_DOUBLE_EQ(d->EarliestStart(), kNow + kMinute);
    EXPECT_TRUE(Find<QPushButton>(d.get(), "cmdImport")->isEnabled());
    EXPECT_FALSE(picker->isHidden());
    // Cancel stays true until an Import succeeds.
    EXPECT_TRUE(d->Cancel());
    const bool mosaic = format == ClipboardFormat::Mosaic;
    // Only the mosaic form has a PA box, and its minimum altitude starts at 45 rather than 0.
    EXPECT_EQ(Find<QLineEdit>(d.get(), "txtMinAlt")->text(), mosaic ? "45" : "0");
    EXPECT_EQ(d->findChild<QLineEdit*>(QStringLiteral("txtPA")) != nullptr, mosaic);
    // The help link asks for the topic of the form in use.
    Find<QLabel>(d.get(), "hypHelp")->linkActivated(QStringLiteral("help"));
    EXPECT_EQ(help.back(), texts.HelpTopic);
  }
}

TEST_F(ImportDialogTest, WithASelectionTheEarliestStartFollowsTheLastRow) {
  AddTarget("Late", kNow + 0.2);
  AddTarget("Early", kNow + 0.1);  // selected, but not the last row
  std::unique_ptr<frmImport> d = Dialog(ClipboardFormat::SkyData);
  const core::Plan& rows = plan;
  // The last row ends at its start plus its span in hours divided by 24. The earliest start adds
  // the import gap and converts to local time.
  const double lastEnd = rows.At(1).StartJD + rows.TotalTimeSpan(1) / 24;
  EXPECT_DOUBLE_EQ(d->EarliestStart(), time.JDToLocal(lastEnd + files::kImportGapDays));
}

TEST_F(ImportDialogTest, ImportIsEnabledOnlyAfterTheEarliestStart) {
  std::unique_ptr<frmImport> d = Dialog(ClipboardFormat::Mosaic);
  // A start equal to the earliest start is not after it, so Import stays off; one more minute
  // turns it on.
  d->dtpStartTime->setDateTime(DayCountToDateTime(kNow + kMinute));
  EXPECT_FALSE(d->cmdImport->isEnabled());
  d->dtpStartTime->setDateTime(DayCountToDateTime(kNow + 2 * kMinute));
  EXPECT_TRUE(d->cmdImport->isEnabled());
}

TEST_F(ImportDialogTest, LeavingTheStartAddsADayOrWarnsAndKeepsTheDialog) {
  std::unique_ptr<frmImport> d = Dialog(ClipboardFormat::SkyTools);
  d->show();
  // 07:00, more than half a day before the earliest start, is tomorrow morning.
  d->dtpStartTime->setDateTime(DayCountToDateTime(MakeDate(2026, 12, 5, 7, 0, 0)));
  // 07:00 is 13 h before the earliest start of 20:01. The rule moves it a day to 06-Dec 07:00,
  // after which the import goes ahead and says Done.
  d->cmdImport_Click();
  EXPECT_EQ(d->dtpStartTime->text().toStdString(), "06-Dec-2026 07:00:00");
  EXPECT_FALSE(d->Cancel());
  ASSERT_FALSE(prompter.said.empty());
  EXPECT_EQ(prompter.said.back().text, dialogs::TextsFor(ClipboardFormat::SkyTools).Done);

  prompter.said.clear();
  std::unique_ptr<frmImport> late = Dialog(ClipboardFormat::Mosaic);
  late->show();
  // Within the half day before the earliest start: refused, the dialog stays.
  late->dtpStartTime->setDateTime(DayCountToDateTime(kNow + 30 * kSecond));
  // 30 s after now is before the earliest start but within the allowance, so the start is not
  // moved; the import is refused with one exclamation.
  late->cmdImport_Click();
  ASSERT_EQ(prompter.said.size(), 1u);
  EXPECT_EQ(prompter.said[0].text, dialogs::kStartNotAfterLast);
  EXPECT_EQ(prompter.said[0].icon, core::MsgIcon::Exclamation);
  EXPECT_TRUE(late->Cancel());
  EXPECT_TRUE(late->isVisible());
}

TEST_F(ImportDialogTest, ImportChecksPaThenMinimumAltitude) {
  std::unique_ptr<frmImport> d = Dialog(ClipboardFormat::Mosaic);
  d->show();
  d->txtPA->setText(QStringLiteral("360"));
  d->txtMinAlt->setText(QStringLiteral("91"));
  // 360 is outside [0, 360). Each click stops at the first bad box, so the first click reports
  // only the PA and the second, with a valid PA, reports the altitude.
  d->cmdImport_Click();
  d->txtPA->setText(QStringLiteral("359.5"));
  d->cmdImport_Click();
  EXPECT_EQ(prompter.Texts(),
            (std::vector<std::string>{dialogs::kBadMosaicPA, dialogs::kBadMinAlt}));
  EXPECT_TRUE(d->Cancel());
  d->txtMinAlt->setText(QStringLiteral("30"));
  d->cmdImport_Click();
  EXPECT_FALSE(d->Cancel());
  EXPECT_DOUBLE_EQ(d->PA(), 359.5);
  EXPECT_DOUBLE_EQ(d->MinAlt(), 30);
  // A mosaic import closes with no Done box, so only the two earlier messages were said.
  EXPECT_EQ(prompter.said.size(), 2u) << "no information box for a mosaic";
  EXPECT_FALSE(d->isVisible());
}

TEST_F(ImportDialogTest, WithoutARotatorThePaIsNotApplicable) {
  settings.HasRotator = false;
  std::unique_ptr<frmImport> d = Dialog(ClipboardFormat::Mosaic);
  // Without a rotator the PA box reads "n/a", is disabled, and the PA comes back as 0.
  EXPECT_EQ(d->txtPA->text(), "n/a");
  EXPECT_FALSE(d->txtPA->isEnabled());
  d->cmdImport_Click();
  EXPECT_FALSE(d->Cancel());
  EXPECT_DOUBLE_EQ(d->PA(), 0);
  EXPECT_DOUBLE_EQ(d->MinAlt(), 45);
}

TEST_F(ImportDialogTest, TheCloseBoxIsCancel) {
  std::unique_ptr<frmImport> d = Dialog(ClipboardFormat::SkyData);
  d->show();
  // The close box gives Rejected and leaves Cancel true.
  d->close();
  EXPECT_TRUE(d->Cancel());
  EXPECT_EQ(d->result(), QDialog::Rejected);
}

TEST_F(ImportDialogTest, TimingDisabledHidesThePickerAndTheListsSkipItsCheck) {
  settings.DisableTiming = true;
  for (ClipboardFormat format :
       {ClipboardFormat::Mosaic, ClipboardFormat::SkyTools, ClipboardFormat::SkyData}) {
    SCOPED_TRACE(static_cast<int>(format));
    prompter.said.clear();
    std::unique_ptr<frmImport> d = Dialog(format);
    d->show();
    EXPECT_TRUE(d->dtpStartTime->isHidden());
    EXPECT_TRUE(d->lblStartTime->isHidden());
    EXPECT_TRUE(d->lblStartTime2->isHidden());
    EXPECT_TRUE(d->cmdImport->isEnabled());
    // One minute before now: with timing disabled, only the mosaic still refuses such a start.
    d->dtpStartTime->setDateTime(DayCountToDateTime(kNow - kMinute));
    const bool mosaic = format == ClipboardFormat::Mosaic;
    EXPECT_EQ(d->cmdImport->isEnabled(), !mosaic);
    d->cmdImport_Click();
    if (mosaic) {
      EXPECT_EQ(prompter.Texts(), std::vector<std::string>{dialogs::kStartNotAfterLast});
      EXPECT_TRUE(d->Cancel());
    } else {
      EXPECT_EQ(prompter.Texts(), std::vector<std::string>{dialogs::TextsFor(format).Done});
      EXPECT_FALSE(d->Cancel());
    }
  }
}

TEST_F(ImportDialogTest, PresetsOnlyWithMultipleFiltersAndRefilledAfterThePresetsDialog) {
  presets.names = {"LRGB", "Ha"};
  std::unique_ptr<frmImport> off = Dialog(ClipboardFormat::Mosaic);
  // Without filters the presets list stays empty and disabled, and Import selects no preset.
  EXPECT_EQ(off->cbPresets->count(), 0);
  EXPECT_FALSE(off->cbPresets->isEnabled());
  off->cmdImport_Click();
  EXPECT_EQ(off->SelectedPreset(), "");

  settings.HasFilters = true;
  std::unique_ptr<frmImport> d = Dialog(ClipboardFormat::Mosaic);
  ASSERT_EQ(d->cbPresets->count(), 2);
  EXPECT_EQ(d->cbPresets->currentText(), "LRGB");
  // After the presets dialog the list is filled again from PresetNames, so "Added" appears as the
  // third item.
  d->cmdPresets->click();
  ASSERT_EQ(d->cbPresets->count(), 3);
  EXPECT_EQ(d->cbPresets->itemText(2), "Added");
  d->cbPresets->setCurrentIndex(1);
  // A pick in the list takes effect only when Import is clicked.
  EXPECT_EQ(d->SelectedPreset(), "") << "cancelled until Import";
  d->cmdImport_Click();
  EXPECT_EQ(d->SelectedPreset(), "Ha");
}

TEST_F(ImportDialogTest, TheLocalTimeReminderGoesAtTheFirstChange) {
  settings.DisableBalloons = false;
  settings.ObsTimeFromUTC = -7;
  std::unique_ptr<frmImport> d = Dialog(ClipboardFormat::SkyTools);
  // With balloons on, the reminder is up before any change, using the -7 h offset.
  ASSERT_NE(d->Balloon(), nullptr);
  EXPECT_EQ(d->Balloon()->TipText().toStdString(),
            "Local times are for the (remote) observatory, which is -7 hours from UTC.");
  // The first change of the start removes the balloon.
  d->dtpStartTime->setDateTime(d->dtpStartTime->dateTime().addSecs(60));
  EXPECT_EQ(d->Balloon(), nullptr);
}

// --- the menu commands ---

TEST_F(ImportDialogTest, MosaicMenuImportsTheFramesOneAfterAnother) {
  frmMain& w = OpenWindow();
  clipboard.text = kMosaic;
  // Dithering is ticked in the dialog before Import, and the test checks it on the second row.
  ImportWhenShown([](frmImport* d) { d->chkDither->setChecked(true); });
  w.mnuMosaic->trigger();
  const core::Plan& rows = plan;
  ASSERT_EQ(rows.Count(), 2);
  EXPECT_EQ(rows.At(0).name, "Mosaic-A1");
  // The first frame starts at the picker's default, earliest start plus one second, converted to a
  // JD.
  EXPECT_DOUBLE_EQ(rows.At(0).StartJD, time.LocalToJD(kNow + kMinute + kSecond));
  // Each later frame starts at the end of the one before, plus the import gap.
  EXPECT_DOUBLE_EQ(rows.At(1).StartJD,
                   rows.At(0).StartJD + rows.TotalTimeSpan(0) / 24 + files::kImportGapDays);
  EXPECT_DOUBLE_EQ(rows.At(1).MinAlt, 45);
  EXPECT_TRUE(rows.At(1).Dithering);
  EXPECT_EQ(rows.At(1).FilterSetCount(), 1);
  // The editor shows the last imported row.
  EXPECT_EQ(w.Editor().Current(), &rows.At(1)) << "lstTargets_Click ran";
}

TEST_F(ImportDialogTest, ClipboardProblemsAreToldBeforeAnyDialog) {
  frmMain& w = OpenWindow();
  struct Case {
    QAction* menu;
    const char* text;
    const char* message;
  };
  // Each clipboard text is refused before the dialog opens. No WhenModalIs is set, so an opened
  // dialog would hang the test.
  const Case cases[] = {
      {w.mnuMosaic, "", files::kClipboardEmpty},
      {w.mnuMosaic, "  1  A   1    5.5880000   -5.3911111\n", files::kJustOneFrame},
      {w.mnuSkyTools, "Primary ID\tRA\tDec\n", files::kNoSkyToolsData},
      {w.mnuSkyData, "M 42,05 35 17,-05 23 28", files::kNoSkyData}};
  for (const Case& c : cases) {
    prompter.said.clear();
    clipboard.text = c.text;
    c.menu->trigger();  // a dialog would block here
    ASSERT_EQ(prompter.said.size(), 1u) << c.text;
    EXPECT_EQ(prompter.said[0].text, c.message);
    EXPECT_EQ(prompter.said[0].icon, core::MsgIcon::Exclamation);
  }
  EXPECT_TRUE(plan.Empty());
}

TEST_F(ImportDialogTest, CancelOrDecliningTheUnsavedEditsQuestionLeavesThePlan) {
  frmMain& w = OpenWindow();
  clipboard.text = "Name,RA,Dec\nM 42,05 35 17,-05 23 28\n";
  // Cancelling the dialog adds nothing and says nothing.
  WhenModalIs<frmImport>([](frmImport* d) { d->cmdCancel->click(); });
  w.mnuSkyData->trigger();
  EXPECT_TRUE(plan.Empty());
  EXPECT_TRUE(prompter.said.empty());

  AddTarget("First", kNow + 0.1);
  // Pending edits make the menu ask first; the scripted No ends the command before the clipboard
  // is read.
  plan.PendingEdits = true;
  prompter.Answer(false);
  const int reads = clipboard.reads;
  w.mnuSkyData->trigger();
  ASSERT_EQ(prompter.said.size(), 1u);
  EXPECT_TRUE(prompter.said[0].question);
  EXPECT_EQ(clipboard.reads, reads) << "the clipboard is not read after a No";
  EXPECT_EQ(plan.Count(), 1);
}

TEST_F(ImportDialogTest, ABadPresetValueAddsNothing) {
  settings.HasFilters = true;
  settings.Filter = {"L", "R", "G", "B", "", "", "", "", "", ""};
  const std::string key = std::string(presets::kPresetsKey) + "\\P1";
  config->CreateProfileKey(key);
  config->WriteProfile(key, "", "LRGB");
  config->WriteProfile(key, "Filter0", "L");
  // The exposure is not a number, so building the mosaic's filter sets from this preset fails with
  // the preset value message.
  config->WriteProfile(key, "Exposure0", "sixty");
  config->WriteProfile(key, "Binning0", "1");
  config->WriteProfile(key, "Count0", "1");
  presets.names = {"LRGB"};
  frmMain& w = OpenWindow();
  clipboard.text = kMosaic;
  ImportWhenShown();
  w.mnuMosaic->trigger();
  // A bad preset value leaves the plan empty rather than half imported.
  EXPECT_TRUE(plan.Empty());
  EXPECT_EQ(prompter.Texts(),
            std::vector<std::string>{files::PresetValueMessage("LRGB", "Exposure0", "sixty")});
}

// korvo-plan's import entry gives the plan the window's import saves.
TEST_F(ImportDialogTest, KorvoPlanWritesTheMosaicTheWindowImports) {
  frmMain& w = OpenWindow();
  clipboard.text = kMosaic;
  ImportWhenShown();
  w.mnuMosaic->trigger();
  ASSERT_EQ(plan.Count(), 2);
  // The same writer details on both sides make the renderings comparable byte for byte.
  const files::WriterContext writer{"observer", "1.0.0"};
  const std::string fromWindow = files::RenderPlan(plan, "", {}, writer).Bytes;

  const fs::path mosaic = dir / "mosaic.txt";
  std::ofstream(mosaic, std::ios::binary) << kMosaic;
  // The description's "now" is the pinned time, and its one target imports the same two mosaic
  // frames from a file.
  const files::cli::PlanDescription d = files::cli::ParsePlanDescription(
      R"({"now": "2026-12-05 20:00:00", "targets": [{"import": "mosaic", "file": ")" +
      mosaic.string() + R"("}]})");
  core::testing::FixedClock machineClock;
  core::testing::FixedTimeZone machineZone;
  files::cli::DescriptionTime described(d.Now, settings, machineClock, machineZone);
  ScriptedPrompter quiet;
  core::Plan cliPlan(settings, described.Time(), quiet, nullptr);
  ASSERT_TRUE(files::cli::BuildPlan(d, cliPlan, *config));
  // The command-line plan must render exactly as the window's import does.
  EXPECT_EQ(files::RenderPlan(cliPlan, "", {}, writer).Bytes, fromWindow);
}

}  // namespace
}  // namespace korvo::ui
