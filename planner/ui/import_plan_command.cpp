#include "planner/ui/import_plan_command.h"

#include <QCheckBox>
#include <optional>
#include <string>
#include <utility>

#include "planner/core/plan.h"
#include "planner/ui/frm_main.h"
#include "planner/ui/frm_rtml.h"
#include "planner/ui/seams.h"
#include "planner/ui/services.h"

namespace korvo::ui {

files::ImportResult ImportKorvoPlan(frmMain& window, const ImportPlanContext& c) {
  TextEditorOpener editor(c.Documents);
  files::ImportServices services;
  services.NewPlan = [&window] { window.mnuNewPlan_Click(); };
  services.ChooseOpenFile = [&c](const files::FileDialogRequest& request) {
    return c.Chooser.ChooseOpenFile(request);
  };
  services.TextEditor = &editor;
  services.ReportFolder = c.ReportFolder;
  services.Compiler = c.Compiler;
  files::ImportResult result =
      files::PlanImporter(c.Plan, c.Config, c.Startup, c.Prompter, std::move(services))
          .ImportPlan();
  // The import ticks the plan's switches; the check boxes show them.
  window.chkDuskFlats->setChecked(c.Plan.DuskFlats);
  window.chkDawnFlats->setChecked(c.Plan.DawnFlats);
  window.chkShutdown->setChecked(c.Plan.Shutdown);
  return result;
}

void AddImportPlanSeam(WindowSeams& seams, std::function<ImportPlanContext()> context) {
  seams.ImportPlan = [context = std::move(context)](QWidget* parent) {
    if (auto* window = dynamic_cast<frmMain*>(parent)) ImportKorvoPlan(*window, context());
  };
}

}  // namespace korvo::ui
