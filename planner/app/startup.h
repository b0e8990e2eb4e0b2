#pragma once
// The start-up sequence that runs once per process before any window exists.

#include <string>
#include <vector>

#include "platform/os/os.h"

namespace korvo::profile {
class Config;
}

namespace korvo::core {

class Win32Time;

/// Process-wide state prepared by StartupMain.
struct StartupState {
  bool MaxImPresent = false;       ///< "MaxIm.CCDCamera" is installed
  bool KorvoPresent = false;       ///< "Korvo.Util" is installed
  std::string DefaultPlansFolder;  ///< Documents + "/Korvo Astronomy/Plans"
  std::string LastPlansFolder;     ///< profile "Tessary" / "LastPlansFolder"
  bool FirstRun = false;           ///< no "LastPlansFolder" existed
  bool AutomationStart = false;    ///< started with -Embedding to serve an automation request
};

/// True when the command line asks for an automation start ("-Embedding", any case, or
/// "/Embedding").
bool IsAutomationStart(const std::vector<std::string>& args);

/// Runs start-up up to the hand-over to the main window: time zone, the two component probes,
/// the profile keys, the plans folders and the first-run flag. `documentsFolder` is the user's
/// documents folder ("" when unknown). Folder creation failures propagate
/// (std::filesystem::filesystem_error).
StartupState StartupMain(const std::vector<std::string>& args, Win32Time& time,
                         os::ComponentProbe& probe, profile::Config& config,
                         const std::string& documentsFolder);

}  // namespace korvo::core
