#pragma once
// frmMosaic, frmSkyTools and frmSkyData: the dialog that asks how to import the objects found on
// the clipboard (start of the first, minimum altitude, dithering; for a mosaic the rotator angle
// and the image-set preset). One class serves the three; the rules live in planner/dialogs.
// The caller reads Cancel, StartTime, MinAlt, PA, SelectedPreset and chkDither afterwards.

#include <QDialog>
#include <functional>
#include <memory>
#include <string>

#include "planner/files/clipboard_import.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace korvo::core {
class Plan;
class Prompter;
}  // namespace korvo::core
namespace korvo::profile {
struct ObservatorySettings;
}

namespace korvo::ui {

class PresetSeam;
class StartTimePicker;
class ToolTip;

/// What the import dialogs work with; owned by the caller, outliving the dialog.
struct ImportDialogContext {
  core::Plan& Plan;
  const profile::ObservatorySettings& Settings;
  core::Prompter& Prompter;
  /// The presets store and its dialog (the mosaic's list); null: no presets.
  PresetSeam* Presets = nullptr;
  /// The help window at a topic.
  std::function<void(const std::string& topic)> ShowHelp;
};

class frmImport final : public QDialog {
 public:
  /// Loads the dialog: the earliest start is fixed now.
  frmImport(files::ClipboardFormat format, ImportDialogContext context, QWidget* parent = nullptr);
  ~frmImport() override;

  files::ClipboardFormat Format() const noexcept { return format_; }

  // --- results, read after the modal show ---
  /// True from load until Import succeeds.
  bool Cancel() const noexcept { return cancel_; }
  /// The picker's value (planner-local day-count date-time).
  double StartTime() const;
  double MinAlt() const noexcept { return minAlt_; }
  double PA() const noexcept { return pa_; }
  /// The chosen preset's display name; "" when presets are not in use or after Cancel.
  std::string SelectedPreset() const;
  /// The earliest start the dialog permits (fixed at load).
  double EarliestStart() const noexcept { return earliest_; }
  /// The local-time reminder on the picker (null when none was set up or it went).
  ToolTip* Balloon() const noexcept { return balloon_.get(); }

  void ShowModal(QWidget* parent);

  // --- handlers ---
  void cmdImport_Click();
  void cmdCancel_Click();
  void cmdPresets_Click();
  /// The picker's change rule: labels, picker and Import enabling.
  void StartChanged();

  QLabel* lblInstruction;
  StartTimePicker* dtpStartTime;
  QLabel *lblStartTime, *lblStartTime2;
  QLineEdit* txtMinAlt;
  QCheckBox* chkDither;
  QLineEdit* txtPA = nullptr;         ///< mosaic only
  QComboBox* cbPresets = nullptr;     ///< mosaic only
  QPushButton* cmdPresets = nullptr;  ///< mosaic only
  QPushButton *cmdImport, *cmdCancel;
  QLabel* hypHelp;

 protected:
  void reject() override;

 private:
  void BuildControls();
  void FillPresets();
  bool StartCheckSkipped() const;

  files::ClipboardFormat format_;
  ImportDialogContext ctx_;
  double earliest_ = 0;
  bool cancel_ = true;
  double minAlt_ = 0;
  double pa_ = 0;
  std::unique_ptr<ToolTip> balloon_;
};

}  // namespace korvo::ui
