#pragma once
// frmMain: the planner's main window. It shows the plan (lstTargets, a view over core::Plan),
// the image-set editor and the plan-level switches, and reaches every other window through its
// menus. The rules live in editor::ImageSetEditor; this class wires controls to them.

#include <QMainWindow>
#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "planner/core/plan.h"
#include "planner/ui/seams.h"

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTreeView;

namespace korvo::core {
class Prompter;
struct StartupState;
}  // namespace korvo::core
namespace korvo::profile {
class Config;
struct ObservatorySettings;
}  // namespace korvo::profile
namespace korvo::editor {
class ImageSetEditor;
}
namespace korvo::gallet {
class Catalog;
}

namespace korvo::ui {

class DocumentService;
class HelpWindow;
class SkyWarningsModel;
class frmNightChart;
class PlanModel;
class QtFileChooser;
class TargetList;
class ToolTip;
class frmTip;

/// Where the window finds its files.
struct WindowPaths {
  std::filesystem::path HelpFolder;      ///< the help pages, contents.txt and index.txt
  std::filesystem::path TipsFile;        ///< TipOfDay.txt
  std::filesystem::path TipStateFile;    ///< TipState.txt (per user)
  std::filesystem::path ProfilesFolder;  ///< observatory profile copies (per user)
};

/// Everything the window works with; owned by the caller, outliving the window.
struct MainContext {
  core::Plan& Plan;
  /// Reloaded in place: the plan, its entries and the time service hold references to it.
  profile::ObservatorySettings& Settings;
  profile::Config& Config;
  core::StartupState& Startup;
  core::Prompter& Prompter;
  DocumentService& Documents;
  QtFileChooser& Chooser;
  WindowPaths Paths;
};

/// The web page the banner opens.
inline constexpr const char* kHomePage = "https://korvo-planner.example.org/";

class frmMain final : public QMainWindow, public core::PlanListener {
 public:
  frmMain(MainContext context, WindowSeams seams = {}, QWidget* parent = nullptr);
  ~frmMain() override;

  // --- what start-up and the automation interface use ---
  /// The user start after the window is shown: ReadMe on a first run, the tip of the day.
  void UserStart(bool firstRun);
  /// Help at a topic: "" the contents, "index" (any case) the index, "page#anchor" a page.
  void ShowHelp(const std::string& topic);
  /// After the settings changed on disk (preferences, profile loading): reloads them in place
  /// and refreshes filter rows, presets, columns, tips, caption and enables.
  void SettingsReloaded();
  core::Plan& Plan() noexcept { return ctx_.Plan; }
  editor::ImageSetEditor& Editor() noexcept { return *editor_; }
  HelpWindow* Help();
  frmTip* Tips();
  /// The catalog component, or null when it is not installed.
  gallet::Catalog* m_oGallet() const noexcept { return gallet_.get(); }

  // --- handlers (public so that menus, tests and automation reach the same code) ---
  void lstTargets_Click();
  void cmdUpdate_Click();
  void cmdReset_Click();
  void mnuNewPlan_Click();
  void mnuSaveAs_Click();
  void mnuLoadProfile_Click();
  void mnuSaveProfile_Click();
  void mnuAddTarget_Click();
  void mnuAddCalFrames_Click();
  void mnuEditTarget_Click();
  void mnuDeleteTarget_Click();
  void mnuRenameTarget_Click();
  void mnuPrefs_Click();
  void mnuPresets_Click();
  void cmdApplyPreset_Click();
  void cmdSaveAsPreset_Click();
  void mnuTipOfDay_Click();
  void mnuAbout_Click();
  void mnuPlanDoc_Click();
  void mnuNightChart_Click();
  /// Tools > Plan the Night...: the night planner's window, modal.
  void mnuPlanNight_Click();
  /// File > Upload Plan...: the last saved plan, or a plan file the user chooses, goes to the
  /// remote observatory (enabled while a remote login is set up).
  void mnuUploadPlan_Click();
  /// Shift+F10 and the Menu key on the list: the list's menu at the current row.
  void OpenListMenuAtCurrentRow();
  /// F1: the help page of the window or dialog `focus` belongs to.
  void HelpForWidget(const QWidget* focus);
  void cmdStartup_Click();
  /// The list's context menu for a right click at `viewportPos` (enables set, not shown when
  /// `show` is false).
  void lstTargets_MouseUp(const QPoint& viewportPos, bool show = true);

  // --- PlanListener ---
  void RowsChanged() override;
  void SelectionChanged(int row) override;
  void ShowInEditor(int row) override;
  void BringToFront() override;

  /// The night chart window, once opened (null before).
  frmNightChart* NightChart() const noexcept { return nightChart_; }
  /// The sky warnings of each row, one per line ("" for a row without); empty without a site.
  const std::vector<std::string>& RowSkyWarnings() const noexcept;

  // --- controls, named as the rest of the program knows them ---
  TargetList* lstTargets;
  std::array<QComboBox*, 8> cbFilter{};
  std::array<QLineEdit*, 8> txtCount{};
  std::array<QLineEdit*, 8> txtExposure{};
  std::array<QLineEdit*, 8> txtBinning{};
  QLineEdit* txtRepeatCount;
  QPushButton* cmdUpdate;
  QPushButton* cmdReset;
  QComboBox* cbPresets;
  QPushButton* cmdApplyPreset;
  QPushButton* cmdSaveAsPreset;
  QCheckBox* chkDuskFlats;
  QCheckBox* chkDawnFlats;
  QCheckBox* chkShutdown;
  QPushButton* cmdStartup;
  QLabel* hypAutoFlat;
  QLabel* hypPlanHelp;
  QLabel* imgBanner;
  QLabel* lblRunTime;
  QGroupBox* fraImageSets;  ///< the editor's frame; its title names the row Update changes
  QLabel* lblSetsSource;    ///< "copied from M 42: Update to apply", hidden otherwise
  QLabel* lblSkyWarnings;
  QMenu* mnuListPopup;
  QAction *mnuNewPlan, *mnuSaveAs, *mnuLoadProfile, *mnuSaveProfile, *mnuImportPlan, *mnuSkyData,
      *mnuMosaic, *mnuSkyTools, *mnuExit, *mnuPresets, *mnuPrefs, *mnuTipOfDay, *mnuPlanDoc,
      *mnuAbout, *mnuNightChart, *mnuRenameTarget, *mnuEditTarget, *mnuDeleteTarget, *mnuAddTarget,
      *mnuAddCalFrames;
  std::array<QAction*, 2> mnuHelpItem{};
  QAction* mnuPlanNight = nullptr;
  /// The menu bar's "Target" menu (the list's commands for the keyboard) and File > Upload Plan.
  QMenu* mnuTarget = nullptr;
  QAction *mnuTgtAdd = nullptr, *mnuTgtAddCal = nullptr, *mnuTgtEdit = nullptr,
          *mnuTgtRename = nullptr, *mnuTgtDelete = nullptr, *mnuUploadPlan = nullptr;

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildControls();
  void BuildMenus();
  /// Mnemonics, shortcuts, the Target menu, Upload Plan and F1 (frm_main_menus.cpp).
  void BuildKeyboard();
  /// Enables of the Target menu and Upload Plan for the plan and settings as they are.
  void RefreshKeyboardEnables();
  /// The status line after a save: "Saved tonight.txt and tonight-flats.txt".
  void ShowSaved(const std::vector<std::string>& files);
  void LoadWindow();
  void ShowEditorState();
  /// The editor frame's title and the copied-sets line, for the selected row.
  void ShowEditorSource();
  void SetUpBalloonTips();
  void SizeListColumns();
  void RefreshPresetCombo();
  void RefreshEnables();
  void FocusFailedField();
  void Add(bool calibration);
  void RenameFinished(int row, const QString& text);
  /// Checks the plan against the sky again: the rows' warning icons and tips, the status line
  /// under the list and the night chart follow.
  void PlanChanged();
  /// After a save: the plan's sky warnings in one message, unless the preferences turn it off.
  void TellSkyWarnings();

  MainContext ctx_;
  WindowSeams seams_;
  std::unique_ptr<editor::ImageSetEditor> editor_;
  PlanModel* model_;
  SkyWarningsModel* listModel_;           ///< the plan model with each row's sky warnings
  std::vector<std::string> skyWarnings_;  ///< every warning, in plan order
  frmNightChart* nightChart_ = nullptr;
  std::unique_ptr<ToolTip> presetTip_, listTip_;
  std::shared_ptr<gallet::Catalog> gallet_;
  HelpWindow* help_ = nullptr;
  frmTip* tips_ = nullptr;
  bool syncing_ = false;       ///< the window is writing the editor's state into the controls
  std::string lastSavedPlan_;  ///< the plan text file of the last save ("" before any)
  friend class PlanModel;
};

}  // namespace korvo::ui
