#pragma once
// The main window's image-set editor and list commands without any toolkit: the eight editor
// rows as texts, the row rule, selecting a row, Update, Reset, New Plan, Delete, Rename and the
// questions around adding and closing. The window shows State() and forwards what the user does.

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace korvo::core {
class Observation;
class Plan;
class Prompter;
struct PlanEnds;
}  // namespace korvo::core

namespace korvo::editor {

inline constexpr int kEditorRows = 8;
/// The one filter-list entry of an observatory without a filter wheel.
inline constexpr const char* kNoFilter = "(none)";

/// One image-set row: filter list, count, exposure and binning boxes.
struct EditorRow {
  bool Shown = false;
  std::vector<std::string> FilterItems;
  int FilterIndex = -1;  ///< -1: nothing selected
  bool FilterEnabled = false;
  std::string Count, Exposure, Binning;
  bool BoxesEnabled = false;  ///< false: the boxes are greyed out (no filter selected)

  std::string FilterText() const {
    return FilterIndex >= 0 && FilterIndex < static_cast<int>(FilterItems.size())
               ? FilterItems[static_cast<std::size_t>(FilterIndex)]
               : std::string();
  }
};

/// What the editor's controls enable (RefreshEditorEnables).
struct EditorEnables {
  bool Presets = false;       ///< cbPresets
  bool ApplyPreset = false;   ///< cmdApplyPreset
  bool SaveAsPreset = false;  ///< cmdSaveAsPreset
  bool Repeat = false;        ///< txtRepeatCount
  bool Reset = false;         ///< cmdReset
  bool Update = false;        ///< cmdUpdate
  bool PresetsMenu = false;   ///< mnuPresets
  bool Startup = false;       ///< cmdStartup
};

struct EditorState {
  std::array<EditorRow, kEditorRows> Rows;
  std::string Repeat = "1";
  std::string RunTime;  ///< lblRunTime
  EditorEnables Enables;
};

/// The box a failed Update points at (the window moves the focus there).
enum class EditorField { None, Count, Exposure, Binning, Repeat };
struct FieldRef {
  int Row = -1;
  EditorField Field = EditorField::None;
};

/// Where a new entry is proposed to start: after `Previous`, `PreviousSpanHrs` hours long.
struct AddContext {
  const core::Observation* Previous = nullptr;
  double PreviousSpanHrs = 0;
};

// User messages of the editor.
inline constexpr const char* kExposureMessage =
    "Exposure is zero or negative for at least one image set.";
inline constexpr const char* kBinningLowMessage =
    "Binning is zero or negative for at least one image set.";
inline constexpr const char* kBinningHighMessage =
    "Binning is greater than 8 for at least one image set.";
inline constexpr const char* kNotANumberMessage =
    "One of the values is not a legal number. Correct it and try again.";
inline constexpr const char* kNoPrefsWithTargets =
    "Cannot change preferences while there are targets in the list.";

class ImageSetEditor {
 public:
  /// The plan's settings feed the defaults and the filter names; both must outlive the editor.
  ImageSetEditor(core::Plan& plan, core::Prompter& prompter);

  const EditorState& State() const noexcept { return state_; }
  /// The editor frame's title: the row Update will change ("Image sets for NGC 2024"), or
  /// "Image sets" with no row selected.
  std::string Heading() const;
  /// When the rows show the sets of another entry than the selected one (a new row after Add
  /// keeps the previous target's sets, as a quick copy): "copied from M 42: Update to apply".
  /// Empty otherwise.
  std::string CopiedNote() const;
  /// The entry the editor shows (held by identity: it follows its row when rows move). Null
  /// when none, and after the entry was deleted.
  const core::Observation* Current() const;

  // --- loading and settings ---
  /// Loading the window: filter rows, default texts, flags cleared, current entry none.
  void Load();
  /// After a settings reload (preferences, profile loading): filter rows and enables again;
  /// pending-edits cleared.
  void SettingsReloaded();
  /// Shows the rows 1..7 only with a filter wheel and fills the filter lists (SetUpFilterRows).
  void SetUpFilterRows();
  /// Enables of every editor control (RefreshEditorEnables).
  void RefreshEditorEnables();
  /// False while no presets store is wired in: the preset controls then stay disabled.
  void SetPresetsAvailable(bool available) noexcept { presetsAvailable_ = available; }
  /// The preset list came out empty: "Apply" is disabled until enables are refreshed again.
  void DisableApplyPreset() noexcept { state_.Enables.ApplyPreset = false; }
  /// After the presets dialog: the preset list and "Apply" enabled exactly when `enabled`.
  void EnablePresetChoice(bool enabled) noexcept {
    state_.Enables.Presets = state_.Enables.ApplyPreset = enabled && presetsAvailable_;
  }

  // --- the user types or picks ---
  void SelectFilter(int row, int index);
  /// A count of exactly "0" clears its row instead.
  void EditCount(int row, const std::string& text);
  void EditExposure(int row, const std::string& text);
  void EditBinning(int row, const std::string& text);
  void EditRepeat(const std::string& text);

  // --- handlers ---
  /// lstTargets_Click for the plan's selected row (the click has already selected it).
  void Click();
  /// cmdUpdate_Click. True when the entry took the editor's sets; on false `Failed()` names the
  /// box at fault (nothing for a plain "no row selected").
  bool Update();
  const FieldRef& Failed() const noexcept { return failed_; }
  /// cmdReset_Click.
  void Reset();
  /// mnuNewPlan_Click. False when the user kept the plan.
  bool NewPlan();
  /// mnuDeleteTarget_Click for the selected row. False when nothing was removed.
  bool DeleteSelected();
  /// The end of an in-place rename of the selected row. A text that is blank after trimming
  /// keeps the old name (an empty name would break the plan's target line); false then.
  bool RenameSelected(const std::string& text);
  /// The question before an add with the selected row: nothing when the user declined.
  std::optional<AddContext> BeginAdd();
  /// After the target or calibration dialog edited the selected entry: re-sorts its row, marks
  /// the plan changed, pushes the following entries out as far as it now overlaps the next and
  /// checks the entries the edit re-timed (`endsBefore`, taken before the dialog opened). The
  /// entry's image sets stay as they are: only Update stores the editor's rows. `dialogOk`
  /// false (the target dialog was cancelled) stops.
  bool FinishEdit(bool dialogOk, const core::PlanEnds& endsBefore);
  /// The question before the window closes; true when it may close.
  bool MayClose();
  /// Preferences may open only with an empty list (says so otherwise).
  bool MayOpenPreferences();

 private:
  core::Observation* Selected() const;
  int RowOfCurrent() const;
  /// Position of `entry` by address only (it may have been deleted), or -1.
  int RowOfAddress(const core::Observation* entry) const;
  bool FilterRowShown(int row) const;
  void RowRule(int row);
  void SetRowDefaults(int row);
  void ClearRowsToDefaults();
  void LoadEntry(int row);
  void ShowSpan(const core::Observation& entry, int row, bool calibration);
  bool ReadRows(core::Observation& entry);

  core::Plan& plan_;
  core::Prompter& prompter_;
  EditorState state_;
  const core::Observation* current_ = nullptr;
  /// The entry whose sets the rows show (null: defaults, or a calibration entry's blank rows).
  const core::Observation* shownFrom_ = nullptr;
  FieldRef failed_;
  bool presetsAvailable_ = true;
};

}  // namespace korvo::editor
