#pragma once
// The program's dialogs for the main window's seams: the target and calibration dialogs, the
// start-up options, and the services they use (message boxes, folder picker, file dialog,
// FITS reader, help, the kept search dialog).

#include <functional>

#include "planner/ui/dialog_context.h"
#include "planner/ui/seams.h"

namespace korvo::ui {

class frmMain;

/// The dialogs' services as the program gives them, over `window` (its catalog, its help and
/// the search dialog it keeps).
DialogContext ProgramDialogContext(core::Plan& plan, const profile::ObservatorySettings& settings,
                                   core::Prompter& prompter, frmMain& window);

/// Fills TargetDialog, CalibrationDialog and StartupOptions. `context` is called for each
/// dialog (the window exists by then).
void AddDialogSeams(WindowSeams& seams, std::function<DialogContext()> context);

/// A message box with its own title and the exclamation icon, brought to the front.
void ShowTitledMessage(const std::string& text, const std::string& title);

}  // namespace korvo::ui
