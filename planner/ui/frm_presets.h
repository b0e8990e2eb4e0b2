#pragma once
// frmPresets ("Imaging Presets"): the stored image-set presets, their eight rows, and the
// commands New, Rename, Delete and Update. PresetsSeam plugs the presets into the main window.

#include <QDialog>
#include <array>
#include <memory>
#include <string>

#include "planner/presets/preset_store.h"
#include "planner/profile/settings.h"
#include "planner/ui/seams.h"

class QComboBox;
class QLineEdit;
class QMenu;
class QAction;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace korvo::core {
class Prompter;
}
namespace korvo::profile {
class Config;
}

namespace korvo::ui {

class frmPresets final : public QDialog {
 public:
  frmPresets(profile::Config& config, core::Prompter& prompter, QWidget* parent = nullptr);
  ~frmPresets() override;

  /// The opening steps: settings loaded, filter lists filled, presets listed, the first one
  /// shown. Run by the constructor.
  void Open();
  /// "New": a preset "Preset-" + n with default rows, stored, its name in edit.
  void NewPreset();
  /// "Update": the rows of the selected preset stored as shown.
  void UpdatePreset();
  /// Puts `row` into the dialog's row r (as the user would: filter picked, boxes typed).
  void SetRow(int r, const presets::PresetRow& row);
  /// The rows as shown.
  presets::PresetRows Rows() const;
  bool Modified() const noexcept { return modified_; }
  /// The current preset's identifier ("" when none).
  std::string CurrentId() const;
  /// The list's context menu for a right click at `viewportPos` (enables set; shown when
  /// `show`).
  void lstPresets_MouseUp(const QPoint& viewportPos, bool show = true);
  /// "Rename": in-place editing of the selected preset's name.
  void RenamePreset();
  /// "Delete": the selected preset, after the question.
  void DeletePreset();
  /// True when the dialog may close (the question about unsaved changes).
  bool MayClose();

  std::array<QComboBox*, presets::kPresetRows> cbFilter{};
  std::array<QLineEdit*, presets::kPresetRows> txtCount{};
  std::array<QLineEdit*, presets::kPresetRows> txtExposure{};
  std::array<QLineEdit*, presets::kPresetRows> txtBinning{};
  QTreeWidget* lstPresets;
  QPushButton* cmdNew;  ///< the list's "New" as a button
  QPushButton* cmdUpdate;
  QPushButton* cmdClose;
  QMenu* mnuListPopup;
  QAction *mnuNew, *mnuRename, *mnuDelete;

  void reject() override;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void FillFilterLists();
  void FillPresetList();
  void RowRule(int r);
  void LoadPreset(QTreeWidgetItem* item);
  void ResetRows();
  void SelectionChanged();
  void Select(QTreeWidgetItem* item);
  void NameEdited(QTreeWidgetItem* item);
  void StartNameEdit(QTreeWidgetItem* item);
  bool Report(const std::exception& e);
  QTreeWidgetItem* SelectedItem() const;

  profile::Config& config_;
  core::Prompter& prompter_;
  presets::PresetStore store_;
  profile::ObservatorySettings settings_;
  QTreeWidgetItem* current_ = nullptr;
  QTreeWidgetItem* editOnShow_ = nullptr;
  bool modified_ = false;
  bool syncing_ = false;
};

/// The presets as the main window reaches them: names for its drop-down, the dialog, "Apply"
/// and "Save as new preset".
class PresetsSeam final : public PresetSeam {
 public:
  /// `settings` is the program's record (its defaults fill rows not in use).
  PresetsSeam(profile::Config& config, const profile::ObservatorySettings& settings,
              core::Prompter& prompter)
      : config_(config), settings_(settings), prompter_(prompter) {}
  std::vector<std::string> PresetNames() override;
  void ShowPresetsDialog(QWidget* parent) override;
  void ApplyPreset(const std::string& name, editor::ImageSetEditor& editor) override;
  void SaveAsPreset(QWidget* parent, const editor::EditorState& rows) override;

 private:
  profile::Config& config_;
  const profile::ObservatorySettings& settings_;
  core::Prompter& prompter_;
};

}  // namespace korvo::ui
