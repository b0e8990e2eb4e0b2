#include "planner/presets/preset_apply.h"

#include <algorithm>
#include <array>

#include "planner/editor/image_set_editor.h"
#include "planner/time/prompter.h"

namespace korvo::presets {

std::string MissingFilterMessage(const std::string& presetName, const std::string& filter) {
  return "The preset " + presetName + " uses the filter " + filter +
         ", which is not among the filter names of the preferences. Nothing was changed.";
}

ApplyOutcome FillEditorFromPreset(PresetStore& store, const std::string& name,
                                  editor::ImageSetEditor& editor,
                                  const profile::ObservatorySettings& settings,
                                  core::Prompter& prompter) {
  const std::optional<std::string> id = store.FindFirst(name);
  if (!id) return ApplyOutcome::NoMatch;
  const PresetRows rows = store.Load(*id, settings);
  // Every filter is looked up first: a preset is applied whole or not at all.
  std::array<int, kPresetRows> index{};
  for (std::size_t r = 0; r < rows.size(); ++r) {
    index[r] = -1;
    if (rows[r].Filter.empty()) continue;
    const std::vector<std::string>& items = editor.State().Rows[r].FilterItems;
    const auto found = std::find(items.begin(), items.end(), rows[r].Filter);
    if (found == items.end()) {
      prompter.Message(MissingFilterMessage(name, rows[r].Filter), core::MsgIcon::Exclamation);
      return ApplyOutcome::Refused;
    }
    index[r] = static_cast<int>(found - items.begin());
  }
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const int row = static_cast<int>(r);
    editor.SelectFilter(row, index[r]);
    editor.EditCount(row, rows[r].Count);
    editor.EditExposure(row, rows[r].Exposure);
    editor.EditBinning(row, rows[r].Binning);
  }
  return ApplyOutcome::Filled;
}

PresetRows RowsFromEditor(const editor::EditorState& state,
                          const profile::ObservatorySettings& settings) {
  PresetRows rows = DefaultRows(settings);
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const editor::EditorRow& shown = state.Rows[r];
    const std::string filter = shown.FilterText();
    if (filter.empty()) continue;
    rows[r] = {filter, shown.Count, shown.Exposure, shown.Binning};
  }
  return rows;
}

}  // namespace korvo::presets
