#pragma once
// Presets and the main window's image-set editor: "Apply" fills the editor's rows from a preset,
// "Save as new preset" takes the rows back.

#include <string>

#include "planner/presets/preset_store.h"

namespace korvo::core {
class Prompter;
}
namespace korvo::editor {
class ImageSetEditor;
struct EditorState;
}  // namespace korvo::editor

namespace korvo::presets {

enum class ApplyOutcome {
  Filled,   ///< the rows now show the preset
  NoMatch,  ///< no preset has that name; the rows are unchanged
  Refused,  ///< a stored filter is not in the filter list (said); the rows are unchanged
};

/// The message for a stored filter name the filter list does not hold.
std::string MissingFilterMessage(const std::string& presetName, const std::string& filter);

/// Fills the editor's eight rows from the first preset named `name` exactly, as the presets
/// dialog loads one (rows with an empty filter: no filter and the preference defaults), the row
/// rule applied to each. A stored filter that is not in the editor's filter list is told
/// through `prompter` and nothing changes. The caller runs Update afterwards in every case.
ApplyOutcome FillEditorFromPreset(PresetStore& store, const std::string& name,
                                  editor::ImageSetEditor& editor,
                                  const profile::ObservatorySettings& settings,
                                  core::Prompter& prompter);

/// The rows "Save as new preset" stores: every editor row with a filter as shown, the others
/// not in use (no filter, the preference defaults).
PresetRows RowsFromEditor(const editor::EditorState& state,
                          const profile::ObservatorySettings& settings);

}  // namespace korvo::presets
