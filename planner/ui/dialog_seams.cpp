#include "planner/ui/dialog_seams.h"

#include <QApplication>
#include <QMessageBox>

#include "planner/time/mod_main.h"
#include "planner/ui/frm_add_tgt.h"
#include "planner/ui/frm_cal_frames.h"
#include "planner/ui/frm_main.h"
#include "planner/ui/frm_search.h"
#include "planner/ui/frm_startup_opts.h"
#include "planner/ui/services.h"
#include "platform/fits/fits_plate.h"

namespace korvo::ui {

void ShowTitledMessage(const std::string& text, const std::string& title) {
  QMessageBox box(QMessageBox::Warning, QString::fromStdString(title), PlainText(text),
                  QMessageBox::Ok, QApplication::activeWindow());
  box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
  box.exec();
}

DialogContext ProgramDialogContext(core::Plan& plan, const profile::ObservatorySettings& settings,
                                   core::Prompter& prompter, frmMain& window) {
  frmMain* w = &window;
  return DialogContext{plan,
                       settings,
                       prompter,
                       core::GetMyDocumentsPath(),
                       [w] { return w->m_oGallet(); },
                       ShowTitledMessage,
                       [](QWidget* owner, const std::string& start, const std::string& prompt) {
                         return BrowseForFolder(owner, start, prompt);
                       },
                       [](const files::FileDialogRequest& request) {
                         QtFileChooser chooser;
                         return chooser.ChooseOpenFile(request);
                       },
                       [] { return fits::MakeFitsPlate(); },
                       [w](const std::string& topic) { w->ShowHelp(topic); },
                       [w, &prompter] {
                         // The main window keeps one search dialog: pattern, choice and list
                         // persist.
                         auto* search =
                             w->findChild<frmDeepSkySearch*>(QStringLiteral("frmDeepSkySearch"));
                         if (search == nullptr) {
                           search = new frmDeepSkySearch(
                               prompter, [w] { return w->m_oGallet(); },
                               [w](const std::string& topic) { w->ShowHelp(topic); }, w);
                           search->setWindowFlag(Qt::Dialog, true);
                         }
                         return search;
                       }};
}

void AddDialogSeams(WindowSeams& seams, std::function<DialogContext()> context) {
  seams.TargetDialog = [context] { return std::make_unique<frmAddTgt>(context()); };
  seams.CalibrationDialog = [context] { return std::make_unique<frmAddCal>(context()); };
  seams.StartupOptions = [context](QWidget* parent) {
    const DialogContext c = context();
    frmStartupOpts dialog(c.Plan, c.Prompter, parent);
    dialog.exec();
  };
}

}  // namespace korvo::ui
