#pragma once
// "Save Plan As...": the checks, the file dialogs and their portability questions, the observing
// plan, the auto-flat plan beside it, and the hand-over to upload or run-now.

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "planner/files/flat_writer.h"
#include "planner/files/plan_writer.h"
#include "planner/files/save_services.h"

namespace korvo::core {
class Plan;
class Prompter;
struct StartupState;
}  // namespace korvo::core

namespace korvo::profile {
class Config;
}

namespace korvo::files {

/// A file that no plan may be written over, besides the profile (which is always one).
struct ProtectedFile {
  std::string Path;
  std::string What;  ///< for messages: "the plan description (\"night.json\")"
};

struct SaveOptions {
  /// Store the chosen folder as "LastPlansFolder" and flush the profile (the window does;
  /// korvo-plan leaves the user's profile file alone).
  bool RememberFolder = true;
  /// Files the plan and the flat plan must never replace (korvo-plan's input).
  std::vector<ProtectedFile> Protected{};
  /// Write the observing plan to this stream instead of a chosen file (korvo-plan -o -). No plan
  /// dialog is shown; a flat plan, when one is wanted, is chosen in the flat dialog.
  std::ostream* PlanStream = nullptr;
  /// The plan's name in messages and on the flat plan's "From:" line when it goes to a stream.
  std::string PlanStreamName = "standard output";
  /// Tell, before writing, which characters the 8-bit plan file cannot hold (korvo-plan notes
  /// them per field itself).
  bool WarnUnwritable = true;
};

class PlanSaver {
 public:
  /// Everything is owned by the caller and must outlive the saver. `startup` supplies the
  /// default and last plans folders and the Korvo-present flag; its LastPlansFolder is updated.
  PlanSaver(core::Plan& plan, profile::Config& config, core::StartupState& startup,
            core::Prompter& prompter, const SaveServices& services, WriterContext context,
            SaveOptions options = {});

  /// The "Save Plan As..." command. True when a plan (or RTML document) was written.
  bool SavePlanAs();

  /// Writes the observing plan to `fileName` (or hands a ".rtml" name to the RTML export).
  /// Asks for the comments first. A file that cannot be written is reported; false then.
  /// No hand-over: SavePlanAs runs that after the flat plan is written too.
  bool WritePlan(const std::string& fileName, const FlatReference& flats);

  /// Writes the auto-flat plan for the observing plan `planFile`. Too many combinations, or a
  /// file that cannot be written, is reported; false then.
  bool WriteFlatPlan(const std::string& flatFile, const std::string& planFile);

  /// The files the last SavePlanAs wrote: the plan (or RTML document), then the flat plan.
  const std::vector<std::string>& Written() const noexcept { return written_; }

  /// True after WritePlan when a target starts more than a day ahead.
  bool FarFuture() const noexcept { return farFuture_; }

  /// The path relative to the default plans folder when it lies under it, else unchanged.
  std::string PortableForm(const std::string& path) const;

 private:
  struct FlatChoice {
    std::string File;  ///< empty: no flat plan
    FlatReference Reference;
  };
  std::optional<std::string> ChoosePlanFile(bool flatsBeside);
  FlatChoice ChooseFlatFile(const std::string& planFile);
  std::string FlatBeside(const std::string& planFile) const;
  /// The message when `file` would replace the profile or a protected file, else nothing.
  std::optional<std::string> InputClash(const std::string& file, std::string_view which) const;
  void RememberFolder(const std::string& planFile);
  bool WriteBytes(const std::string& path, const std::string& bytes, std::string_view what);
  void ReportNotSaved(std::string_view what, const std::string& reason);
  void HandOverPlan(const std::string& planFile);
  void HandOverFlatPlan(const std::string& flatFile);

  core::Plan& plan_;
  profile::Config& config_;
  core::StartupState& startup_;
  core::Prompter& prompter_;
  SaveServices services_;
  WriterContext context_;
  SaveOptions options_;
  bool farFuture_ = false;
  std::vector<std::string> written_;
};

}  // namespace korvo::files
