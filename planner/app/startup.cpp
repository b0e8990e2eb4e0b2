#include "planner/app/startup.h"

#include <filesystem>
#include <system_error>

#include "planner/profile/config.h"
#include "planner/time/win32time.h"
#include "platform/text/number.h"

namespace korvo::core {

namespace {

namespace fs = std::filesystem;

// Creates the folder unless it exists. A file in its place is an error, not a folder.
void EnsureFolder(const fs::path& folder) {
  if (fs::create_directory(folder)) return;
  if (!fs::is_directory(folder))
    throw fs::filesystem_error("cannot create folder", folder,
                               std::make_error_code(std::errc::not_a_directory));
}

}  // namespace

bool IsAutomationStart(const std::vector<std::string>& args) {
  for (const std::string& arg : args) {
    const std::string lower = text::ToLowerAscii(arg);
    if (lower == "-embedding" || lower == "/embedding") return true;
  }
  return false;
}

StartupState StartupMain(const std::vector<std::string>& args, Win32Time& time,
                         os::ComponentProbe& probe, profile::Config& config,
                         const std::string& documentsFolder) {
  StartupState state;
  time.RefreshTimeZone();

  state.MaxImPresent = probe.IsInstalled("MaxIm.CCDCamera");
  state.KorvoPresent = probe.IsInstalled("Korvo.Util");

  config.CreateProfileKey("Tessary");
  config.CreateProfileKey("Tessary\\Presets");

  // With no documents folder the two folders are relative to the working folder.
  std::string documents = documentsFolder;
  while (documents.size() > 1 && documents.back() == '/') documents.pop_back();
  const std::string astronomyFolder =
      documents.empty() ? "Korvo Astronomy"
                        : (documents == "/" ? "" : documents) + "/Korvo Astronomy";
  const std::string plansFolder = astronomyFolder + "/Plans";

  state.LastPlansFolder = config.GetProfile("Tessary", "LastPlansFolder", "");
  state.DefaultPlansFolder = plansFolder;
  if (!state.LastPlansFolder.empty()) {
    state.FirstRun = false;
  } else {
    EnsureFolder(astronomyFolder);
    EnsureFolder(plansFolder);
    state.LastPlansFolder = plansFolder;
    // In memory only: the next flush of the profile takes it to the file.
    config.WriteProfile("Tessary", "LastPlansFolder", plansFolder);
    state.FirstRun = true;
  }

  state.AutomationStart = IsAutomationStart(args);
  return state;
}

}  // namespace korvo::core
