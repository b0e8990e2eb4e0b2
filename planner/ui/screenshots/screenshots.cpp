// korvo-screenshots: draws the main window with a three-target plan, the help window, the tip of
// the day and the about box, and saves each as a PNG. Run it under a display (xvfb-run) or with
// QT_QPA_PLATFORM=offscreen:  korvo-screenshots OUTPUT_FOLDER

#include <unistd.h>
#include <QApplication>
#include <QCheckBox>
#include <QIcon>
#include <QLineEdit>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "planner/app/startup.h"
#include "planner/core/observation.h"
#include "planner/core/plan.h"
#include "planner/presets/preset_store.h"
#include "planner/profile/config.h"
#include "planner/profile/settings.h"
#include "planner/time/console_prompter.h"
#include "planner/time/datetime.h"
#include "planner/time/win32time.h"
#include "planner/ui/dialog_context.h"
#include "planner/ui/frm_add_tgt.h"
#include "planner/ui/frm_cal_frames.h"
#include "planner/ui/frm_main.h"
#include "planner/ui/frm_prefs.h"
#include "planner/ui/frm_presets.h"
#include "planner/ui/frm_rtml.h"
#include "planner/ui/frm_search.h"
#include "planner/ui/frm_startup_opts.h"
#include "planner/ui/help_window.h"
#include "planner/ui/services.h"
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

  plan.PlanChanged = false;  // nothing to ask on the way out
  fs::remove_all(scratch);
  return ok ? 0 : 1;
}
