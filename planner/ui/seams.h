#pragma once
// What the main window asks of windows built elsewhere: the target and calibration dialogs,
// start-up options, preferences, presets and the imports. A seam left empty leaves its command
// disabled.

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QWidget;

namespace korvo::core {
class Observation;
}
namespace korvo::editor {
class ImageSetEditor;
struct EditorState;
}  // namespace korvo::editor

namespace korvo::ui {

/// The target dialog or the calibration dialog: loaded per use, shown modally, then unloaded.
class EntryDialog {
 public:
  virtual ~EntryDialog() = default;
  /// A new entry, proposed to start when `previous` ends (`previousSpanHrs` hours after its
  /// start); no previous entry with an empty list or nothing selected. The dialog adds the
  /// entry itself (Plan::AddObservation).
  virtual void InitForAdd(const core::Observation* previous, double previousSpanHrs) = 0;
  /// Edits `entry` in place.
  virtual void InitForEdit(core::Observation& entry) = 0;
  virtual void ShowModal(QWidget* parent) = 0;
  /// False when the user cancelled (the calibration dialog always answers true).
  virtual bool OK() const = 0;
};

/// The image-set presets (the presets store and its dialog).
class PresetSeam {
 public:
  virtual ~PresetSeam() = default;
  /// The display names for cbPresets, in order.
  virtual std::vector<std::string> PresetNames() = 0;
  /// The presets dialog, modal.
  virtual void ShowPresetsDialog(QWidget* parent) = 0;
  /// cmdApplyPreset: fills the editor's rows from the first preset named `name` exactly (a
  /// refusal is told; the window runs Update afterwards in every case).
  virtual void ApplyPreset(const std::string& name, editor::ImageSetEditor& editor) = 0;
  /// cmdSaveAsPreset: a new preset from the editor's rows with a filter, in the presets dialog.
  virtual void SaveAsPreset(QWidget* parent, const editor::EditorState& rows) = 0;
};

struct WindowSeams {
  std::function<std::unique_ptr<EntryDialog>()> TargetDialog;
  std::function<std::unique_ptr<EntryDialog>()> CalibrationDialog;
  /// frmStartupOpts, modal.
  std::function<void(QWidget*)> StartupOptions;
  /// frmPrefs, modal; the window reloads its settings afterwards.
  std::function<void(QWidget*)> Preferences;
  PresetSeam* Presets = nullptr;
  std::function<void(QWidget*)> ImportPlan;
  std::function<void(QWidget*)> ImportSkyData;
  std::function<void(QWidget*)> ImportMosaic;
  std::function<void(QWidget*)> ImportSkyTools;
  /// Looks for Korvo when a plan is saved; none: start-up's finding holds.
  std::function<bool()> FindKorvo;
};

}  // namespace korvo::ui
