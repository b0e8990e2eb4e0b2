// orrelin: the planner program. For now it runs the start-up sequence and reports what it found;
// the main window takes over from here later.

#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "planner/app/startup.h"
#include "planner/profile/config.h"
#include "planner/time/console_prompter.h"
#include "planner/time/mod_main.h"
#include "planner/time/win32time.h"
#include "platform/os/os.h"

namespace {

const char* YesNo(bool b) { return b ? "yes" : "no"; }

constexpr const char* kUsage =
    "Usage: orrelin [-Embedding]\n"
    "\n"
    "Korvo Planner builds a night's observing plan for the observatory control program.\n"
    "\n"
    "  -Embedding   started by the automation system (D-Bus activation): no window of its own\n"
    "  --help       show this text and exit\n"
    "  --version    show the version and exit\n"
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

int Run(const std::vector<std::string>& args) {
  using namespace korvo;
  core::ConsolePrompter prompter;
  core::LocalTimeSettings settings;
  core::SystemClock clock;
  core::SystemTimeZone zone;
  core::Win32Time time(clock, zone, settings);
  os::SessionBusProbe probe;
  profile::Config config(os::ConfigFolder() / profile::kProfileFileName, prompter);

  const core::StartupState state =
      core::StartupMain(args, time, probe, config, core::GetMyDocumentsPath());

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
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (AnswersAtOnce(args)) return 0;
  try {
    return Run(args);
  } catch (const korvo::profile::ProgramEnd& end) {
    // The message was shown already.
    return end.ExitCode;
  } catch (const std::exception& e) {
    std::cerr << "Korvo Planner: " << e.what() << '\n';
    return 1;
  }
}
