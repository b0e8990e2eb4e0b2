#pragma once
// The main window's "Import Korvo Plan..." (mnuImportPlan): New Plan, the open dialog, the
// import through Korvo's plan compiler, the report in the text editor, and the window's check
// boxes set from the imported plan.

#include <filesystem>
#include <functional>

#include "planner/files/plan_import.h"

namespace korvo::core {
class Plan;
class Prompter;
struct StartupState;
}  // namespace korvo::core
namespace korvo::profile {
class Config;
}

namespace korvo::ui {

class DocumentService;
class QtFileChooser;
class frmMain;
struct WindowSeams;

/// What the command works with; owned by the caller.
struct ImportPlanContext {
  core::Plan& Plan;
  profile::Config& Config;
  core::StartupState& Startup;
  core::Prompter& Prompter;
  DocumentService& Documents;  ///< the report opens in the text editor
  QtFileChooser& Chooser;
  std::filesystem::path ReportFolder;  ///< the per-user folder: lastPlanErr.txt
  files::PlanCompiler Compiler = {};   ///< empty: our Korvo plan compiler
};

/// Runs the command on `window`.
files::ImportResult ImportKorvoPlan(frmMain& window, const ImportPlanContext& context);

/// Fills the window's ImportPlan seam; `context` is called for every use.
void AddImportPlanSeam(WindowSeams& seams, std::function<ImportPlanContext()> context);

}  // namespace korvo::ui
