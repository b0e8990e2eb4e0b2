// The main window for the keyboard: mnemonics on every menu and item, the Target menu with the
// list's commands and their keys, Ctrl+N and Ctrl+S, Shift+F10 and the Menu key on the list,
// F1 for the help page of the window or dialog that has the focus, and File > Upload Plan....

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <filesystem>
#include <map>
#include <string>

#include "planner/app/startup.h"
#include "planner/editor/help_catalog.h"
#include "planner/files/run_now.h"
#include "planner/profile/settings.h"
#include "planner/time/prompter.h"
#include "planner/ui/frm_main.h"
#include "planner/ui/frm_run.h"
#include "planner/ui/plan_view.h"
#include "planner/ui/services.h"
#include "planner/ui/transfer_progress.h"

namespace korvo::ui {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

/// The help page of each window and dialog, by its object name.
const std::map<std::string, std::string>& HelpTopics() {
  static const std::map<std::string, std::string> topics = {
      {"frmMain", "MainWindow.htm"},
      {"frmPrefs", "Preferences.htm"},
      {"frmPresets", "Presets.htm"},
      {"frmAddTgt", editor::topics::kAddTarget},
      {"frmPA", editor::topics::kAddTarget},
      {"frmAddCal", editor::topics::kCalFrames},
      {"frmStartupOpts", "CalFrames.htm#startup"},
      {"frmRTML", editor::topics::kExportRtml},
      {"frmRun", "RunNow.htm"},
      {"frmComments", "SavePlan.htm"},
      {"frmNightChart", "NightChart.htm"},
      {"frmDeepSkySearch", editor::topics::kDeepSky},
      {"frmMosaic", editor::topics::kImportMosaic},
      {"frmSkyTools", editor::topics::kImportSkyTools},
      {"frmSkyData", editor::topics::kImportSkyData},
      {"frmTip", ""},
      {"frmAbout", editor::topics::kReadMe},
  };
  return topics;
}

/// F1 anywhere in the program: the help page of the innermost known window around the focus.
class HelpKeyFilter final : public QObject {
 public:
  explicit HelpKeyFilter(frmMain* window) : QObject(window), window_(window) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_F1 || key->modifiers() != Qt::NoModifier || key->isAutoRepeat()) {
      return false;
    }
    auto* widget = qobject_cast<QWidget*>(watched);
    // The help window is its own help.
    if (widget == nullptr || widget->window()->objectName() == QStringLiteral("frmHelp")) {
      return false;
    }
    window_->HelpForWidget(widget);
    return true;
  }

 private:
  frmMain* window_;
};

}  // namespace

void frmMain::BuildKeyboard() {
  // Captions with their mnemonics; the texts stay those of the menus.
  const std::pair<QAction*, const char*> captions[] = {
      {mnuNewPlan, "&New Plan"},
      {mnuSaveAs, "&Save Plan As..."},
      {mnuLoadProfile, "&Load Observatory Profile..."},
      {mnuSaveProfile, "Sa&ve Observatory Profile..."},
      {mnuImportPlan, "&Import Korvo Plan..."},
      {mnuSkyData, "Import TheSky &Data Wizard..."},
      {mnuMosaic, "Import TheSky &Mosaic..."},
      {mnuSkyTools, "Import Sky&Tools List..."},
      {mnuExit, "E&xit"},
      {mnuPresets, "&Presets..."},
      {mnuPrefs, "P&references..."},
      {mnuNightChart, "&Night Chart..."},
      {mnuHelpItem[0], "&Contents"},
      {mnuHelpItem[1], "&Index"},
      {mnuTipOfDay, "&Tip of Day"},
      {mnuPlanDoc, "Plan &Specs && Samples"},
      {mnuAbout, "&About..."},
      {mnuRenameTarget, "&Rename"},
      {mnuEditTarget, "&Edit..."},
      {mnuDeleteTarget, "&Delete"},
      {mnuAddTarget, "Add New &Target..."},
      {mnuAddCalFrames, "Add &Cal Frames..."},
  };
  for (const auto& [item, caption] : captions) item->setText(QString::fromUtf8(caption));
  mnuNewPlan->setShortcut(QKeySequence::New);
  mnuSaveAs->setShortcut(QKeySequence::Save);
  mnuExit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
  mnuHelpItem[0]->setShortcut(QKeySequence(Qt::Key_F1));
  // F1 is the filter's (it knows the focus); the item only shows the key.
  mnuHelpItem[0]->setShortcutContext(Qt::WidgetShortcut);

  // File > Upload Plan..., after Save Plan As.
  QMenu* file = menuBar()->findChild<QMenu*>(QStringLiteral("mnuFile"));
  mnuUploadPlan = new QAction(QStringLiteral("&Upload Plan..."), this);
  mnuUploadPlan->setObjectName(QStringLiteral("mnuUploadPlan"));
  file->insertAction(file->actions().value(2), mnuUploadPlan);
  connect(mnuUploadPlan, &QAction::triggered, this, [this] { mnuUploadPlan_Click(); });

  // The Target menu: the list's commands with their keys. Enter, F2 and Delete belong to the
  // list (a text box keeps its own Delete); Insert works anywhere in the window.
  mnuTarget = new QMenu(QStringLiteral("T&arget"), this);
  mnuTarget->setObjectName(QStringLiteral("mnuTarget"));
  menuBar()->insertMenu(menuBar()->actions().value(1), mnuTarget);
  auto item = [this](const char* name, const char* caption, const QList<QKeySequence>& keys,
                     Qt::ShortcutContext context, auto handler) {
    QAction* a = mnuTarget->addAction(QString::fromUtf8(caption));
    a->setObjectName(QString::fromUtf8(name));
    a->setShortcuts(keys);
    a->setShortcutContext(context);
    if (context == Qt::WidgetShortcut) lstTargets->addAction(a);
    connect(a, &QAction::triggered, this, handler);
    return a;
  };
  mnuTgtAdd = item("mnuTgtAdd", "Add &New Target...", {QKeySequence(Qt::Key_Insert)},
                   Qt::WindowShortcut, [this] { mnuAddTarget_Click(); });
  mnuTgtAddCal = item("mnuTgtAddCal", "Add &Cal Frames...", {}, Qt::WindowShortcut,
                      [this] { mnuAddCalFrames_Click(); });
  mnuTarget->addSeparator();
  mnuTgtEdit =
      item("mnuTgtEdit", "&Edit...", {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)},
           Qt::WidgetShortcut, [this] { mnuEditTarget_Click(); });
  mnuTgtRename = item("mnuTgtRename", "&Rename...", {QKeySequence(Qt::Key_F2)}, Qt::WidgetShortcut,
                      [this] { mnuRenameTarget_Click(); });
  mnuTgtDelete = item("mnuTgtDelete", "&Delete", {QKeySequence(QKeySequence::Delete)},
                      Qt::WidgetShortcut, [this] { mnuDeleteTarget_Click(); });
  connect(mnuTarget, &QMenu::aboutToShow, this, [this] { RefreshKeyboardEnables(); });
  connect(menuBar()->findChild<QMenu*>(QStringLiteral("mnuFile")), &QMenu::aboutToShow, this,
          [this] { RefreshKeyboardEnables(); });

  // Shift+F10 and the Menu key open the list's menu at the current row.
  auto* listMenu = new QAction(this);
  listMenu->setObjectName(QStringLiteral("actListMenu"));
  listMenu->setShortcuts({QKeySequence(Qt::SHIFT | Qt::Key_F10), QKeySequence(Qt::Key_Menu)});
  listMenu->setShortcutContext(Qt::WidgetShortcut);
  lstTargets->addAction(listMenu);
  connect(listMenu, &QAction::triggered, this, [this] { OpenListMenuAtCurrentRow(); });

  // A visible mark on the list while it has the keyboard.
  lstTargets->setStyleSheet(
      QStringLiteral("QTreeView:focus { border: 2px solid palette(highlight); }"));

  qApp->installEventFilter(new HelpKeyFilter(this));
  RefreshKeyboardEnables();
}

void frmMain::RefreshKeyboardEnables() {
  if (mnuTarget == nullptr) return;
  const int row = ctx_.Plan.SelectedRow();
  const bool selected = row >= 0 && row < ctx_.Plan.Count();
  bool editable = false;
  if (selected) {
    editable = ctx_.Plan.At(row).IsCalType() ? static_cast<bool>(seams_.CalibrationDialog)
                                             : static_cast<bool>(seams_.TargetDialog);
  }
  mnuTgtAdd->setEnabled(static_cast<bool>(seams_.TargetDialog));
  mnuTgtAddCal->setEnabled(static_cast<bool>(seams_.CalibrationDialog));
  mnuTgtEdit->setEnabled(editable);
  mnuTgtRename->setEnabled(selected);
  mnuTgtDelete->setEnabled(selected);
  const files::RemoteLogin login{ctx_.Settings.ObsDomain, ctx_.Settings.ObsUsername,
                                 ctx_.Settings.ObsPassword};
  mnuUploadPlan->setEnabled(login.Complete());
}

void frmMain::ShowSaved(const std::vector<std::string>& files) {
  std::string text = "Saved ";
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (i > 0) text += i + 1 == files.size() ? " and " : ", ";
    text += std::filesystem::path(files[i]).filename().string();
  }
  statusBar()->setObjectName(QStringLiteral("statusBar"));
  statusBar()->showMessage(Q(text));
}

void frmMain::OpenListMenuAtCurrentRow() {
  const QModelIndex current = lstTargets->currentIndex();
  QPoint at(4, 4);
  if (current.isValid() && current.row() == ctx_.Plan.SelectedRow()) {
    at = lstTargets->visualRect(current).center();
  } else if (ctx_.Plan.SelectedRow() >= 0) {
    at = lstTargets->visualRect(lstTargets->model()->index(ctx_.Plan.SelectedRow(), 0)).center();
  } else {
    // No row: below the last one, where the menu offers only the adds.
    at = QPoint(4, lstTargets->viewport()->height() - 4);
  }
  lstTargets_MouseUp(at);
}

void frmMain::HelpForWidget(const QWidget* focus) {
  const auto& topics = HelpTopics();
  for (const QWidget* w = focus; w != nullptr; w = w->parentWidget()) {
    if (!w->isWindow() && w != focus) continue;
    const auto it = topics.find(w->objectName().toStdString());
    if (it != topics.end()) {
      ShowHelp(it->second);
      return;
    }
  }
  ShowHelp("");
}

void frmMain::mnuUploadPlan_Click() {
  const files::RemoteLogin login{ctx_.Settings.ObsDomain, ctx_.Settings.ObsUsername,
                                 ctx_.Settings.ObsPassword};
  if (!login.Complete()) return;
  // The plan saved last is proposed; any other plan file can be chosen instead.
  std::string folder = ctx_.Startup.LastPlansFolder;
  std::string proposed;
  std::error_code ec;
  if (!lastSavedPlan_.empty() && std::filesystem::is_regular_file(lastSavedPlan_, ec)) {
    const std::filesystem::path last(lastSavedPlan_);
    folder = last.parent_path().string();
    proposed = last.filename().string();
  }
  const files::FileDialogRequest request{"Upload Plan", ".txt", proposed,
                                         "Korvo Plans (*.txt)|*.txt|All Files (*.*)|*.*", folder};
  const std::optional<std::string> chosen = ctx_.Chooser.ChooseOpenFile(request);
  if (!chosen) return;
  const std::string path = *chosen;
  QtTransferRunner transfer(this);
  files::RemoteObservatory remote(ctx_.Prompter, transfer);
  remote.UploadPlan(path, ctx_.Settings.ObsName, login);
}

}  // namespace korvo::ui
