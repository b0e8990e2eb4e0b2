// orrelin: the planner program. Runs the start-up sequence, then, for a user start, the main
// window's user start: settings, the window, the read-me on a first run and the tip of the day.

#include <QApplication>
#include <QDBusConnection>
#include <QIcon>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "planner/app/startup.h"
#include "planner/automation/planner.h"
#include "planner/automation/planner_service.h"
#include "planner/automation/window_host.h"
#include "planner/core/plan.h"
#include "planner/profile/config.h"
#include "planner/profile/settings.h"
#include "planner/time/console_prompter.h"
#include "planner/time/mod_main.h"
#include "planner/time/win32time.h"
#include "planner/ui/dialog_seams.h"
#include "planner/ui/frm_main.h"
#include "planner/ui/frm_prefs.h"
#include "planner/ui/frm_presets.h"
#include "planner/ui/frm_run.h"
#include "planner/ui/import_commands.h"
#include "planner/ui/import_plan_command.h"
#include "planner/ui/services.h"
#include "platform/os/os.h"

namespace {

const char* YesNo(bool b) { return b ? "yes" : "no"; }

constexpr const char* kReportOption = "--startup-report";

/// An automation start without a call within this time ends.
constexpr int kIdleEndMs = 60'000;

constexpr const char* kUsage =
    "Usage: orrelin [-Embedding] [--startup-report]\n"
    "\n"
    "Korvo Planner builds a night's observing plan for the observatory control program.\n"
    "\n"
    "  -Embedding        started by the automation system (D-Bus activation) to serve\n"
    "                    Orrelin.Planner: the window shows for the first client's call and\n"
    "                    closes after the last client has left\n"
    "  --startup-report  print what start-up found, show the main window once and end; messages\n"
    "                    go to standard error and questions are answered No (for scripts and\n"
    "                    measurements)\n"
    "  --help            show this text and exit\n"
    "  --version         show the version and exit\n"
    "\n"
    "Files: the observatory profile and other per-user files are in\n"
    "$XDG_CONFIG_HOME/Korvo Planner/ (normally ~/.config/Korvo Planner/); plans go to the\n"
    "documents folder under Korvo Astronomy/Plans.\n";

/// --help and --version answer before start-up, so they never touch the home folder.
bool AnswersAtOnce(const std::vector<std::string>& args) {
  for (const std::string& arg : args) {
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return true;
    }
    if (arg == "--version") {
      std::printf("orrelin (Korvo Planner) %s\n", KORVO_VERSION_TEXT);
      return true;
    }
  }
  return false;
}

void Report(const korvo::core::Win32Time& time, const korvo::core::StartupState& state,
            const korvo::profile::Config& config) {
  static const char* const kZoneStates[] = {"unknown", "standard time", "daylight time"};
  std::printf("Time zone: UTC = PC time %+g h (%s)\n", time.PcUtcOffsetHours(),
              kZoneStates[time.ZoneState()]);
  std::printf("MaxIm present: %s\n", YesNo(state.MaxImPresent));
  std::printf("Korvo present: %s\n", YesNo(state.KorvoPresent));
  std::printf("Profile: %s\n", config.ProfilePath().c_str());
  std::printf("Default plans folder: %s\n", state.DefaultPlansFolder.c_str());
  std::printf("Last plans folder: %s\n", state.LastPlansFolder.c_str());
  std::printf("First run: %s\n", YesNo(state.FirstRun));
  std::printf("Start: %s\n", state.AutomationStart ? "automation" : "user");
  std::fflush(stdout);
}

int Run(int& argc, char** argv, const std::vector<std::string>& args, bool report) {
  using namespace korvo;
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Korvo Planner"));
  QApplication::setApplicationVersion(QStringLiteral(KORVO_VERSION_TEXT));
  QApplication::setDesktopFileName(QStringLiteral("korvo-planner"));
  const std::filesystem::path data = os::DataFolder();
  QApplication::setWindowIcon(QIcon(QString::fromStdString((data / "korvo-planner.png").string())));

  ui::QtPrompter boxes;
  core::ConsolePrompter console;
  core::Prompter& prompter = report ? static_cast<core::Prompter&>(console) : boxes;
  profile::ObservatorySettings settings;
  core::SystemClock clock;
  core::SystemTimeZone zone;
  core::Win32Time time(clock, zone, settings);
  os::SessionBusProbe probe;
  const std::filesystem::path userFolder = os::ConfigFolder();
  profile::Config config(userFolder / profile::kProfileFileName, prompter);

  core::StartupState state =
      core::StartupMain(args, time, probe, config, core::GetMyDocumentsPath());
  if (report) Report(time, state, config);
  // The report of an automation start ends after start-up: there is nothing to show.
  if (report && state.AutomationStart) return 0;

  // An automation start shows no window of its own: the first client's call loads the settings
  // and the window (automation::Planner).
  if (!state.AutomationStart) settings = profile::LoadSettings(config);
  ui::frmMain* window = nullptr;
  core::Plan plan(settings, time, prompter,
                  [&prompter, &window] { return ui::AskRotatorAngle(prompter, window); });
  ui::DocumentService documents(prompter);
  ui::QtFileChooser chooser;
  const ui::WindowPaths paths{data / "help", data / "TipOfDay.txt", userFolder / "TipState.txt",
                              userFolder / "Profiles"};
  ui::WindowSeams seams;
  ui::PresetsSeam presets(config, settings, prompter);
  seams.Presets = &presets;
  // Korvo may be started or ended while the planner runs: the save looks for it again.
  seams.FindKorvo = [&probe] { return probe.IsInstalled("Korvo.Util"); };
  seams.Preferences = [&config, &prompter, &state, &window, &plan](QWidget* parent) {
    ui::PrefsServices services{config, prompter, state.MaxImPresent};
    services.TimingLocked = !plan.Empty();
    services.ShowHelp = [&window](const std::string& topic) {
      if (window != nullptr) window->ShowHelp(topic);
    };
    services.ShowPresets = [&config, &prompter](QWidget* owner) {
      ui::frmPresets dialog(config, prompter, owner);
      dialog.exec();
    };
    services.Camera = [] { return ui::ConnectCameraProgram(); };
    services.TestLogin = ui::RemoteLoginTester(prompter);
    ui::frmPrefs dialog(std::move(services), parent);
    dialog.exec();
  };
  ui::AddDialogSeams(seams, [&plan, &settings, &prompter, &window] {
    return ui::ProgramDialogContext(plan, settings, prompter, *window);
  });
  ui::QtClipboard clipboard;
  ui::AddImportSeams(seams, [&plan, &settings, &prompter, &config, &clipboard, &presets, &window] {
    return ui::ImportServices{
        plan, settings, prompter, config, clipboard, &presets, [&window](const std::string& topic) {
          if (window != nullptr) window->ShowHelp(topic);
        }};
  });
  // The import report goes to the per-user folder.
  ui::AddImportPlanSeam(
      seams, [&plan, &config, &state, &prompter, &documents, &chooser, userFolder] {
        return ui::ImportPlanContext{plan, config, state, prompter, documents, chooser, userFolder};
      });
  // The main window: loaded at once for a user start, by the first client's call for an
  // automation start.
  std::optional<ui::frmMain> loadedWindow;
  std::function<void()> windowClosed;
  automation::QtWindowHost host(
      [&]() -> QWidget* {
        loadedWindow.emplace(
            ui::MainContext{plan, settings, config, state, prompter, documents, chooser, paths},
            std::move(seams));
        window = &*loadedWindow;
        return window;
      },
      [&windowClosed] {
        if (windowClosed) windowClosed();
      });
  automation::Planner planner(
      plan, settings, config, host,
      state.AutomationStart ? automation::StartMode::Automation : automation::StartMode::User);
  automation::PlannerService service(planner);
  const auto end = [&service] {
    service.Unregister();
    QApplication::quit();
  };
  if (state.AutomationStart) {
    // The program ends when its main window closes, not when a message box shown before the
    // window closes.
    QApplication::setQuitOnLastWindowClosed(false);
    windowClosed = end;
    QString why;
    if (!service.Register(QDBusConnection::sessionBus(), &why)) {
      std::cerr << "Korvo Planner: cannot serve " << automation::kBusName << ": "
                << why.toStdString() << '\n';
      return 1;
    }
    QObject::connect(&service, &automation::PlannerService::Ended, &app, end);
    // Started for a client that never calls: nothing is shown, so nothing would end it.
    QTimer::singleShot(kIdleEndMs, &app, [&planner, end] {
      if (planner.EndsWhenIdle()) end();
    });
    const int code = app.exec();
    service.Unregister();
    return code;
  }

  host.Show();
  ui::frmMain& mainWindow = *loadedWindow;
  if (!report) {
    QString why;
    if (!service.Register(QDBusConnection::sessionBus(), &why)) {
      std::cerr << "Korvo Planner: running without automation: " << why.toStdString() << '\n';
    }
  }
  mainWindow.UserStart(state.FirstRun);
  if (report) {
    QTimer::singleShot(0, &mainWindow, [&mainWindow, &data] {
      std::printf("Data folder: %s\n", data.c_str());
      std::printf("Catalog: %s\n",
                  mainWindow.m_oGallet() != nullptr ? "installed" : "not installed");
      std::printf("Window: shown\n");
      std::fflush(stdout);
      QApplication::quit();
    });
  }
  const int code = app.exec();
  service.Unregister();
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (AnswersAtOnce(args)) return 0;
  const auto option = std::find(args.begin(), args.end(), kReportOption);
  const bool report = option != args.end();
  if (report) args.erase(option);
  try {
    return Run(argc, argv, args, report);
  } catch (const korvo::profile::ProgramEnd& end) {
    // The message was shown already.
    return end.ExitCode;
  } catch (const std::exception& e) {
    std::cerr << "Korvo Planner: " << e.what() << '\n';
    return 1;
  }
}
