// korvo-screenshots: draws the main window with a three-target plan, the help window, the tip of
// the day and the about box, and saves each as a PNG. Run it under a display (xvfb-run) or with
// QT_QPA_PLATFORM=offscreen:  korvo-screenshots OUTPUT_FOLDER

#include <unistd.h>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QRadioButton>
#include <QTimer>
#include <QTreeWidget>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "planner/app/startup.h"
#include "planner/core/observation.h"
#include "planner/core/plan.h"
#include "planner/files/plan_import.h"
#include "planner/presets/preset_store.h"
#include "planner/profile/config.h"
#include "planner/profile/settings.h"
#include "planner/time/console_prompter.h"
#include "planner/time/datetime.h"
#include "planner/time/win32time.h"
#include "planner/ui/dialog_context.h"
#include "planner/ui/frm_add_tgt.h"
#include "planner/ui/frm_cal_frames.h"
#include "planner/ui/frm_import.h"
#include "planner/ui/frm_main.h"
#include "planner/ui/frm_night_chart.h"
#include "planner/ui/frm_plan_night.h"
#include "planner/ui/frm_prefs.h"
#include "planner/ui/frm_presets.h"
#include "planner/ui/frm_rtml.h"
#include "planner/ui/frm_run.h"
#include "planner/ui/frm_search.h"
#include "planner/ui/frm_startup_opts.h"
#include "planner/ui/help_window.h"
#include "planner/ui/services.h"
#include "planner/ui/transfer_progress.h"
#include "platform/os/os.h"

namespace fs = std::filesystem;
using namespace korvo;

namespace {

/// Evening of 2026-12-06, 18:00 on the PC's clock.
class EveningClock final : public core::Clock {
 public:
  double PcNow() const override { return core::MakeDate(2026, 12, 6, 18, 0, 0); }
};

bool Save(QWidget* w, const fs::path& file) {
  w->show();
  w->raise();
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  const bool ok = w->grab().save(QString::fromStdString(file.string()));
  std::printf("%s %s\n", ok ? "wrote" : "FAILED", file.c_str());
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "Usage: korvo-screenshots OUTPUT_FOLDER\n");
    return 2;
  }
  const fs::path out = fs::absolute(argv[1]);
  fs::create_directories(out);
  QApplication app(argc, argv);
  const fs::path data = os::DataFolder();
  QApplication::setWindowIcon(QIcon(QString::fromStdString((data / "korvo-planner.png").string())));

  // A scratch profile and tip state: the user's own files are left alone.
  const fs::path scratch = fs::temp_directory_path() / ("korvo-shots-" + std::to_string(getpid()));
  fs::create_directories(scratch);
  core::ConsolePrompter prompter;
  profile::Config config(scratch / "ActiveProfile.xml", prompter);
  profile::ObservatorySettings settings;
  settings.ObsName = "Hilltop Observatory";
  settings.HasFilters = true;
  settings.Filter = {"Ha", "R", "G", "B", "L", "", "", "", "", ""};
  settings.DisableTiming = false;
  settings.DisableBalloons = true;
  settings.EnableFlatPlans = true;
  EveningClock clock;
  core::SystemTimeZone zone;
  core::Win32Time time(clock, zone, settings);
  time.RefreshTimeZone();
  core::Plan plan(settings, time, prompter, nullptr);
  core::StartupState startup;
  ui::DocumentService documents(prompter);
  ui::QtFileChooser chooser;
  const ui::WindowPaths paths{data / "help", data / "TipOfDay.txt", scratch / "TipState.txt",
                              scratch / "Profiles"};
  ui::frmMain window({plan, settings, config, startup, prompter, documents, chooser, paths});

  struct Target {
    const char* name;
    double ra, dec;
    int hour, minute;
    int sets;
  };
  const Target targets[] = {{"M 42", 5.588, -5.39, 20, 0, 3},
                            {"NGC 2244", 6.54, 4.94, 21, 30, 2},
                            {"M 81", 9.926, 69.07, 23, 15, 4}};
  const char* filters[] = {"L", "R", "G", "B"};
  for (const Target& t : targets) {
    auto obs = std::make_unique<core::Observation>(settings);
    obs->name = t.name;
    obs->ObsType = core::kObsCoordinates;
    obs->RA = t.ra;
    obs->Dec = t.dec;
    obs->StartJD = time.LocalToJD(core::MakeDate(2026, 12, 6, t.hour, t.minute, 0));
    for (int i = 0; i < t.sets; ++i) obs->AddFilterSet(filters[i], i == 0 ? 300 : 180, 1, 6);
    plan.AddObservation(std::move(obs), false);
  }
  window.chkDuskFlats->setChecked(true);
  window.chkShutdown->setChecked(true);
  plan.Select(0);
  window.lstTargets_Click();

  bool ok = Save(&window, out / "main-window.png");
  window.ShowHelp("MainWindow.htm");
  ok = Save(window.Help(), out / "help.png") && ok;
  ok = Save(window.Tips(), out / "tips.png") && ok;
  ui::frmAbout about(&window);
  ok = Save(&about, out / "about.png") && ok;
  ui::frmPA pa(prompter, &window);
  ok = Save(&pa, out / "rotator-angle.png") && ok;
  ui::frmComments comments(&window);
  ok = Save(&comments, out / "comments.png") && ok;
  ui::frmRTML rtml(prompter, nullptr, &window);
  rtml.txtProject->setText(QStringLiteral("Winter nebulae"));
  rtml.txtObserver->setText(QStringLiteral("observer"));
  ok = Save(&rtml, out / "export-rtml.png") && ok;
  {
    // The run-now dialog as the save shows it for this plan (first target at 20:00).
    ui::frmRun run(&window);
    const std::optional<files::RunLabels> labels =
        files::RunDialogLabels(std::as_const(plan), settings.DisableTiming, time);
    if (labels) {
      run.lblIntro->setText(QString::fromStdString(labels->Intro));
      run.lblImgStart->setText(QString::fromStdString(labels->ImgStart));
    }
    run.adjustSize();
    ok = Save(&run, out / "run-now.png") && ok;
  }

  // The target, calibration, start-up and search dialogs.
  const ui::DialogContext dialogContext{plan,
                                        settings,
                                        prompter,
                                        (scratch / "Documents").string(),
                                        [&window] { return window.m_oGallet(); },
                                        {},
                                        {},
                                        {},
                                        {},
                                        {},
                                        {}};
  ui::frmAddTgt target(dialogContext, &window);
  target.InitForEdit(plan.At(0));
  ok = Save(&target, out / "add-target.png") && ok;
  ui::frmAddCal cal(dialogContext, &window);
  cal.InitForAdd(&std::as_const(plan).At(2), plan.TotalTimeSpan(2));
  ok = Save(&cal, out / "cal-frames.png") && ok;
  plan.m_dtDomeOpenTime = core::MakeDate(2026, 12, 6, 19, 30, 0);
  {
    ui::frmStartupOpts startupOptions(plan, prompter, &window);
    ok = Save(&startupOptions, out / "startup-options.png") && ok;
  }
  ui::frmDeepSkySearch search(
      prompter, [&window] { return window.m_oGallet(); }, {}, &window);
  search.txtSearchPat->setText(QStringLiteral("M 1"));
  search.cmdSearch_Click();
  ok = Save(&search, out / "deep-sky-search.png") && ok;

  // The preferences and presets windows read the profile: the settings above and two presets.
  profile::SaveSettings(profile::FormFromSettings(settings), config, prompter);
  presets::PresetStore presetStore(config);
  presets::PresetRows lrgb = presets::DefaultRows(settings);
  lrgb[0] = {"L", "6", "300", "1"};
  lrgb[1] = {"R", "3", "180", "2"};
  lrgb[2] = {"G", "3", "180", "2"};
  lrgb[3] = {"B", "3", "180", "2"};
  presetStore.Store("P1", "LRGB deep", lrgb);
  presets::PresetRows narrow = presets::DefaultRows(settings);
  narrow[0] = {"Ha", "8", "600", "1"};
  presetStore.Store("P2", "Hydrogen alpha", narrow);
  ui::frmPrefs prefs(ui::PrefsServices{config, prompter, true});
  ok = Save(&prefs, out / "preferences.png") && ok;
  ui::frmPresets presetsDialog(config, prompter, &window);
  ok = Save(&presetsDialog, out / "presets.png") && ok;
  {
    // Preferences while the plan has targets (timing and filters locked), with a site west of
    // Greenwich: on a 1024x700 screen every value shows whole, the longitude's minus sign too.
    profile::ObservatorySettings site = settings;
    site.ObsLatitude = 31.9583;
    site.ObsLongitude = -111.5967;
    site.ObsElevation = 2096;
    site.ObsDomain = "obs.example.org:8080";
    site.ObsUsername = "observer";
    site.ObsPassword = "secret";
    profile::SaveSettings(profile::FormFromSettings(site), config, prompter);
    ui::PrefsServices services{config, prompter, true};
    services.TimingLocked = true;
    ui::frmPrefs locked(std::move(services));
    ok = Save(&locked, out / "preferences-plan-open.png") && ok;
    profile::SaveSettings(profile::FormFromSettings(settings), config, prompter);
  }
  {
    // The progress box of a login test or upload that has not been answered for half a second.
    const std::unique_ptr<QProgressDialog> box =
        ui::MakeTransferBox("Uploading tonight.txt to obs.example.org:8080...", &window);
    ok = Save(box.get(), out / "transfer-progress.png") && ok;
    box->hide();
  }

  // The clipboard import dialogs, after the last target (the mosaic's list from the presets).
  {
    ui::PresetsSeam presetNames(config, settings, prompter);
    const ui::ImportDialogContext importContext{plan, settings, prompter, &presetNames, {}};
    ui::frmImport mosaic(files::ClipboardFormat::Mosaic, importContext, &window);
    ok = Save(&mosaic, out / "import-mosaic.png") && ok;
    ui::frmImport skyTools(files::ClipboardFormat::SkyTools, importContext, &window);
    ok = Save(&skyTools, out / "import-skytools.png") && ok;
    ui::frmImport skyData(files::ClipboardFormat::SkyData, importContext, &window);
    ok = Save(&skyData, out / "import-skydata.png") && ok;
  }

  // The main window after File, Import Korvo Plan... of a short hand-edited plan.
  {
    const fs::path planFile = scratch / "imported.txt";
    std::ofstream(planFile, std::ios::binary)
        << "#waituntil 1, 03:00:00\r\n#domeopen\r\n#duskflats\r\n"
           "#waituntil 1, 03:30:00\r\n#count 6,3\r\n#filter L,R\r\n#interval 300,180\r\n"
           "#binning 1,2\r\nM 42 Orion\t05:35:17.30\t-05 23' 28.0\"\r\n"
           "#waituntil 1, 05:00:00\r\n#count 4\r\n#filter Ha\r\n#interval 600\r\n"
           "NGC 2244\r\n#dawnflats\r\n#shutdown\r\n";
    plan.Clear();
    files::ImportServices importServices;
    importServices.RememberFolder = false;
    files::PlanImporter(plan, config, startup, prompter, std::move(importServices))
        .ImportFile(planFile.string());
    window.chkDuskFlats->setChecked(plan.DuskFlats);
    window.chkDawnFlats->setChecked(plan.DawnFlats);
    window.chkShutdown->setChecked(plan.Shutdown);
    plan.Select(0);
    window.lstTargets_Click();
    ok = Save(&window, out / "main-window-imported.png") && ok;
  }

  // A winter night at a real site whose clocks keep UTC (La Palma, 2396 m): six targets on the
  // night chart (the first starting in dusk twilight, the last running into dawn), their
  // warnings in the list, and the deep-sky search for objects up tonight.
  {
    settings.ObsLatitude = 28.7606;
    settings.ObsLongitude = -17.8816;
    settings.ObsElevation = 2396;
    plan.Clear();
    struct Slot {
      const char* name;
      double ra, dec;
      int hour, minute;
      double minutes;
      double minAlt;
    };
    const Slot night[] = {
        {"M 31", 0.712, 41.27, 18, 50, 90, 0},    {"M 45", 3.79, 24.12, 20, 30, 70, 0},
        {"M 42", 5.588, -5.39, 21, 50, 90, 0},    {"NGC 2244", 6.54, 4.94, 23, 30, 75, 30},
        {"M 81", 9.926, 69.07, 24 + 1, 0, 90, 0}, {"M 51", 13.498, 47.2, 24 + 5, 40, 75, 0}};
    for (const Slot& t : night) {
      auto obs = std::make_unique<core::Observation>(settings);
      obs->name = t.name;
      obs->ObsType = core::kObsCoordinates;
      obs->RA = t.ra;
      obs->Dec = t.dec;
      obs->MinAlt = t.minAlt;
      obs->StartJD =
          time.LocalToJD(core::MakeDate(2026, 12, 6, 0, 0, 0) + (t.hour * 60 + t.minute) / 1440.0);
      obs->AddFilterSet("L", t.minutes * 60 - 60, 1, 1);
      plan.AddObservation(std::move(obs), false);
    }
    plan.Select(0);
    window.lstTargets_Click();
    ok = Save(&window, out / "main-window-sky.png") && ok;
    // At the size it opens with: run under a 1024 x 700 screen, that is what a user sees there.
    window.mnuNightChart_Click();
    ok = Save(window.NightChart(), out / "night-chart.png") && ok;
    window.NightChart()->close();
    {
      // The same night planned by the planner: M 42 first, NGC 2244 (narrowband) in nautical
      // darkness.
      ui::frmPlanNight planNight({plan, settings, {}}, &window);
      planNight.lstEntries->setCurrentItem(planNight.lstEntries->topLevelItem(2));
      planNight.cboPriority->setCurrentIndex(0);
      planNight.lstEntries->setCurrentItem(planNight.lstEntries->topLevelItem(3));
      planNight.cboDarkness->setCurrentIndex(1);
      planNight.cmdPropose_Click();
      ok = Save(&planNight, out / "plan-the-night.png") && ok;
    }
    ui::frmDeepSkySearch upTonight(
        prompter, [&window] { return window.m_oGallet(); }, {}, &window);
    upTonight.UseSkyOf(&plan);
    upTonight.txtSearchPat->setText(QStringLiteral("NGC 20"));
    upTonight.chkUpTonight->setChecked(true);
    upTonight.txtUpAlt->setText(QStringLiteral("30"));
    upTonight.txtUpHours->setText(QStringLiteral("4"));
    upTonight.cmdSearch_Click();
    ok = Save(&upTonight, out / "deep-sky-search-up-tonight.png") && ok;
    ui::frmAddTgt orion(dialogContext, &window);
    orion.InitForEdit(plan.At(2));
    ok = Save(&orion, out / "add-target-sky.png") && ok;
  }

  // After Add New Target: the editor names the new row and says its sets are M 42's; and the
  // target dialog saying why a deep-sky name is refused.
  {
    plan.Select(2);
    window.lstTargets_Click();
    auto obs = std::make_unique<core::Observation>(settings);
    obs->name = "NGC 2024";
    obs->ObsType = core::kObsDeepSky;
    obs->StartJD = plan.At(2).StartJD + plan.TotalTimeSpan(2) / 24 + 0.00011574;
    plan.AddObservation(std::move(obs), false);
    ok = Save(&window, out / "main-window-copied-sets.png") && ok;
    ui::frmAddTgt refused(dialogContext, &window);
    refused.InitForAdd(nullptr, 0);
    refused.rbDeepSky->setChecked(true);
    refused.txtName->setText(QStringLiteral("M42"));
    ok = Save(&refused, out / "add-target-refused-name.png") && ok;
  }

  plan.PlanChanged = false;  // nothing to ask on the way out
  fs::remove_all(scratch);
  return ok ? 0 : 1;
}
