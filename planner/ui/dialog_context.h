#pragma once
// What the target, calibration and search dialogs work with; owned by the caller and
// outliving the dialogs. Every person-facing or machine-facing service is passed in, so tests
// drive the dialogs with fakes.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "planner/files/save_services.h"

class QWidget;

namespace korvo::core {
class Plan;
class Prompter;
}  // namespace korvo::core
namespace korvo::profile {
struct ObservatorySettings;
}
namespace korvo::gallet {
class Catalog;
}
namespace korvo::fits {
class Plate;
}

namespace korvo::ui {

class frmDeepSkySearch;

struct DialogContext {
  core::Plan& Plan;
  const profile::ObservatorySettings& Settings;
  core::Prompter& Prompter;
  /// The user's documents folder (the default image folders are inside it).
  std::string DocumentsFolder;
  /// The catalog component, or null when it is not installed.
  std::function<gallet::Catalog*()> Catalog;
  /// A message box with the given title (the plate reader names itself), exclamation icon.
  std::function<void(const std::string& text, const std::string& title)> MessageTitled;
  /// The folder picker: the chosen folder, or "" on cancel.
  std::function<std::string(QWidget* owner, const std::string& start, const std::string& prompt)>
      BrowseFolder;
  /// An existing file to open; nothing on cancel.
  std::function<std::optional<std::string>(const files::FileDialogRequest&)> ChooseFile;
  /// A new plate reader; none when no reader is available.
  std::function<std::unique_ptr<fits::Plate>()> MakePlate;
  /// The help window at a topic.
  std::function<void(const std::string& topic)> ShowHelp;
  /// The deep-sky search dialog the main window keeps (pattern, choice and list persist).
  std::function<frmDeepSkySearch*()> SearchDialog;
};

}  // namespace korvo::ui
