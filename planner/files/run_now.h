#pragma once
// After a save: the plan goes to the remote observatory (upload) or, with Korvo installed here,
// the run-now dialog offers to start it at once in Korvo. Korvo is reached on the session bus:
// "Korvo.Util" at /Util and "Korvo.Application" at /Application; its Prefs and LocalUser
// properties are paths of further objects of Korvo.Util.

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "planner/files/save_services.h"
#include "planner/files/upload.h"

namespace korvo::core {
class Plan;
class Prompter;
class Win32Time;
}  // namespace korvo::core
namespace korvo::profile {
struct ObservatorySettings;
}

namespace korvo::files {

/// The interfaces of the objects behind Korvo.Util's object-valued properties.
inline constexpr const char* kKorvoPrefsInterface = "Korvo.Prefs";
inline constexpr const char* kKorvoLocalUserInterface = "Korvo.LocalUser";

/// The two texts of the run-now dialog.
struct RunLabels {
  std::string Intro;     ///< lblIntro
  std::string ImgStart;  ///< lblImgStart
};

/// The labels for the plan, or nothing when the dialog is not shown: with timing, the first
/// entry starts a day or more from now (or there is none).
std::optional<RunLabels> RunDialogLabels(const core::Plan& plan, bool disableTiming,
                                         const core::Win32Time& time);

/// The run-now dialog frmRun, shown modally with the given labels.
class RunDialog {
 public:
  virtual ~RunDialog() = default;
  /// 6 for Yes, 7 for No or a closed window.
  virtual int Ask(const RunLabels& labels) = 0;
};

/// Told when Korvo cannot be reached on the session bus at the moment the plan is to start.
inline constexpr const char* kKorvoNotRunning =
    "Korvo is not running on this computer, so the plan was not started.";

/// Starts the plan at `planPath` in the local Korvo: writes the hand-over file
/// "runplanonce.txt" (the plan's path, Windows-1252, CR LF) in Korvo's plans folder, loads
/// Korvo's AcquireImages.js and runs it. A failure after the hand-over file was written removes
/// it again. Throws AutomationError (BusCallError for the bus) or text::FileError.
void StartInKorvo(const std::string& planPath, int busTimeoutMs = 10000);

/// The hand-over the program and korvo-plan pass to the save.
class KorvoHandOver final : public PostSaveHandOver {
 public:
  /// Everything is owned by the caller. `dialog` may be null where no dialog can be shown: the
  /// plan is then opened as on "No".
  KorvoHandOver(core::Plan& plan, const profile::ObservatorySettings& settings,
                const core::Win32Time& time, core::Prompter& prompter, DocumentOpener& opener,
                RunDialog* dialog, RemoteObservatory& remote, int busTimeoutMs = 10000);

  /// Looks for Korvo when a plan is saved (it may have been started or ended since the program
  /// started); none: start-up's finding holds.
  void SetKorvoProbe(std::function<bool()> probe) { probe_ = std::move(probe); }

  void UploadPlan(const std::string& path) override;
  bool KorvoInstalled(bool foundAtStart) override;
  void RunNow(const std::string& planPath) override;

  /// How the last upload ended (Skipped before any).
  RemoteOutcome LastUpload() const noexcept { return lastUpload_; }

 private:
  core::Plan& plan_;
  const profile::ObservatorySettings& settings_;
  const core::Win32Time& time_;
  core::Prompter& prompter_;
  DocumentOpener& opener_;
  RunDialog* dialog_;
  RemoteObservatory& remote_;
  int busTimeoutMs_;
  std::function<bool()> probe_;
  RemoteOutcome lastUpload_ = RemoteOutcome::Skipped;
};

}  // namespace korvo::files
