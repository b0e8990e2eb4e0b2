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
