#pragma once
// "Import Korvo Plan...": a plan text file goes through Korvo's plan compiler (our own in
// platform/plancompiler) and its targets become plan entries. Whatever the planner cannot
// represent is listed in the import report "lastPlanErr.txt" and shown in the text editor;
// nothing is invented and nothing is dropped silently.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "planner/files/save_services.h"
#include "platform/plancompiler/plan_compiler.h"

namespace korvo::core {
class Plan;
class Prompter;
struct StartupState;
}  // namespace korvo::core

namespace korvo::profile {
class Config;
}

namespace korvo::files {

inline constexpr const char* kImportReportName = "lastPlanErr.txt";

/// Korvo's console as the planner stands it in: every printed line is kept, ended by CR LF.
class FakeConsole final : public plancompiler::Console {
 public:
  void PrintLine(std::string_view line) override;
  const std::string& Text() const noexcept { return text_; }

 private:
  std::string text_;
};

/// Korvo's utility object as the planner stands it in: it only offers the console.
class FakeUtil {
 public:
  FakeConsole& Console() noexcept { return console_; }

 private:
  FakeConsole console_;
};

/// Compiles the plan file at `path`: Init with the util's console and the planner's time, Read,
/// Term. May throw (a compiler that cannot be created or fails): the import tells the user.
using PlanCompiler = std::function<plancompiler::Plan(const std::string& path, FakeUtil& util,
                                                      const plancompiler::TimeSource& time)>;

/// Our own compiler.
plancompiler::Plan CompileWithKorvoPlan(const std::string& path, FakeUtil& util,
                                        const plancompiler::TimeSource& time);

/// What the import asks of windows and the machine; owned by the caller.
struct ImportServices {
  /// The main window's "New" command (it may ask about an unsaved plan).
  std::function<void()> NewPlan;
  /// The open-file dialog: an existing file, or nothing on cancel.
  std::function<std::optional<std::string>(const FileDialogRequest&)> ChooseOpenFile;
  /// Opens the report in the text editor (OpenInNotepad).
  DocumentOpener* TextEditor = nullptr;
  /// Where "lastPlanErr.txt" is written (the per-user folder); empty: the report is not written
  /// to a file, only returned.
  std::filesystem::path ReportFolder;
  /// The compiler; empty: CompileWithKorvoPlan.
  PlanCompiler Compiler;
  /// Store the chosen folder as "LastPlansFolder" and flush the profile (the window does;
  /// korvo-plan leaves the profile alone).
  bool RememberFolder = true;
};

struct ImportResult {
  bool Chosen = false;               ///< a file was chosen (false: kept plan or cancelled dialog)
  bool CompileErrors = false;        ///< the compiler printed "Error" or "Warning"
  bool Incompatible = false;         ///< a plan feature or a target the planner cannot represent
  bool Stopped = false;              ///< a wait time that does not read, or the compiler failed
  int Added = 0;                     ///< entries added to the list
  int Refused = 0;                   ///< entries the admission check refused
  int Total = 0;                     ///< entries the plan holds for the list
  std::string Report;                ///< the report's bytes (Windows-1252, CR LF)
  std::filesystem::path ReportFile;  ///< where it was written; empty when not written
  /// Everything came in: no compile diagnostics, nothing incompatible, stopped or refused.
  bool Clean() const noexcept {
    return Chosen && !CompileErrors && !Incompatible && !Stopped && Refused == 0;
  }
};

class PlanImporter {
 public:
  /// Everything is owned by the caller and must outlive the importer. `startup` supplies the
  /// last plans folder and is updated with the chosen one.
  PlanImporter(core::Plan& plan, profile::Config& config, core::StartupState& startup,
               core::Prompter& prompter, ImportServices services);

  /// The whole command: New, the open dialog, then ImportFile.
  ImportResult ImportPlan();

  /// Imports `path` into the plan as it is (the steps after the open dialog).
  ImportResult ImportFile(const std::string& path);

 private:
  core::Plan& plan_;
  profile::Config& config_;
  core::StartupState& startup_;
  core::Prompter& prompter_;
  ImportServices services_;
};

}  // namespace korvo::files
