#include "planner/editor/image_set_editor.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "planner/core/observation.h"
#include "planner/core/plan.h"
#include "planner/profile/settings.h"
#include "planner/time/datetime.h"
#include "planner/time/prompter.h"
#include "platform/text/number.h"

namespace korvo::editor {
namespace {

using core::MsgIcon;

constexpr double kHoursPerDay = 24.0;
constexpr double kMinExposureSec = 0.001;
constexpr int kMaxBinning = 8;

std::string SwitchTargetsQuestion(const std::string& name) {
  return "Unsaved image set changes to " + name + " will be lost. " +
         "Do you really want to switch targets?\r\nAnswer No and click Update to save changes.";
}

std::string SwitchToNewQuestion(const std::string& name) {
  return "Unsaved image set changes for " + name +
         " will be lost. Do you really want to switch to the new target?\r\nAnswer No and click "
         "Update to save changes.";
}

constexpr const char* kNewPlanQuestion =
    "Your Plan has not been saved. Are you sure you want to start a new one?\r\nAnswer No and "
    "click File/Save As to save the Plan.";
constexpr const char* kExitQuestion =
    "Your Plan has not been saved. Are you sure you want to exit?\r\nAnswer No and click "
    "File/Save As to save the Plan.";

std::string TotalTimeText(double hours) {
  return "Total time is " + core::FormatHms(hours / kHoursPerDay);
}

/// A 16-bit integer the way the editor reads one: the nearest whole number, halves to even.
std::optional<std::int16_t> ReadInteger(const std::string& text) {
  const auto v = text::ParseRoundedInteger(text, INT16_MIN, INT16_MAX);
  if (!v) return std::nullopt;
  return static_cast<std::int16_t>(*v);
}

}  // namespace

ImageSetEditor::ImageSetEditor(core::Plan& plan, core::Prompter& prompter)
    : plan_(plan), prompter_(prompter) {}

const core::Observation* ImageSetEditor::Current() const {
  return RowOfCurrent() >= 0 ? current_ : nullptr;
}

int ImageSetEditor::RowOfCurrent() const { return RowOfAddress(current_); }

int ImageSetEditor::RowOfAddress(const core::Observation* entry) const {
  if (entry == nullptr) return -1;
  // Compare addresses only: a deleted entry's pointer is never dereferenced.
  const core::Plan& plan = plan_;
  for (int i = 0; i < plan.Count(); ++i) {
    if (&plan.At(i) == entry) return i;
  }
  return -1;
}

std::string ImageSetEditor::Heading() const {
  const core::Observation* entry = Selected();
  return entry == nullptr ? "Image sets" : "Image sets for " + entry->name;
}

std::string ImageSetEditor::CopiedNote() const {
  const core::Observation* entry = Selected();
  if (entry == nullptr || entry->IsCalType() || RowOfAddress(shownFrom_) < 0 ||
      shownFrom_ == entry) {
    return {};
  }
  return "copied from " + shownFrom_->name + ": Update to apply";
}

core::Observation* ImageSetEditor::Selected() const {
  const int row = plan_.SelectedRow();
  return row >= 0 && row < plan_.Count() ? &plan_.At(row) : nullptr;
}

bool ImageSetEditor::FilterRowShown(int row) const {
  return row == 0 || plan_.Settings().HasFilters;
}

void ImageSetEditor::Load() {
  SetUpFilterRows();
  for (int i = 0; i < kEditorRows; ++i) SetRowDefaults(i);
  plan_.PendingEdits = false;
  plan_.PlanChanged = false;
  current_ = nullptr;
  state_.RunTime.clear();
  plan_.LastUpdateTarget();  // reading resets the mark to -1
  RefreshEditorEnables();
}

void ImageSetEditor::SettingsReloaded() {
  SetUpFilterRows();
  plan_.PendingEdits = false;
  RefreshEditorEnables();
}

void ImageSetEditor::SetUpFilterRows() {
  const profile::ObservatorySettings& s = plan_.Settings();
  for (int i = 0; i < kEditorRows; ++i) {
    EditorRow& r = state_.Rows[static_cast<std::size_t>(i)];
    r.FilterItems.clear();
    r.FilterIndex = -1;
    if (!FilterRowShown(i)) {
      r.Shown = false;
      continue;
    }
    r.Shown = true;
    if (s.HasFilters) {
      r.FilterEnabled = true;
      for (const std::string& name : s.Filter) {
        if (!name.empty()) r.FilterItems.push_back(name);
      }
    } else {
      r.FilterItems.push_back(kNoFilter);
      r.FilterIndex = 0;
      r.FilterEnabled = false;
    }
    RowRule(i);
  }
}

void ImageSetEditor::RefreshEditorEnables() {
  const profile::ObservatorySettings& s = plan_.Settings();
  const core::Observation* entry = Selected();
  const bool enabled = entry != nullptr && !entry->IsCalType();
  EditorEnables& e = state_.Enables;
  e.Presets = e.ApplyPreset = e.SaveAsPreset = enabled && s.HasFilters && presetsAvailable_;
  for (EditorRow& r : state_.Rows) r.FilterEnabled = enabled;
  e.Repeat = e.Reset = e.Update = enabled;
  e.PresetsMenu = s.HasFilters && presetsAvailable_;
  e.Startup = !s.DisableTiming;
}

void ImageSetEditor::RowRule(int row) {
  EditorRow& r = state_.Rows[static_cast<std::size_t>(row)];
  r.BoxesEnabled = r.FilterIndex >= 0;
  plan_.PendingEdits = true;
}

void ImageSetEditor::SetRowDefaults(int row) {
  const profile::ObservatorySettings& s = plan_.Settings();
  EditorRow& r = state_.Rows[static_cast<std::size_t>(row)];
  r.Count = std::to_string(s.DefImageCount);
  r.Exposure = text::ShortestDecimal(s.DefImageInterval);
  r.Binning = std::to_string(s.DefImageBinning);
}

void ImageSetEditor::ClearRowsToDefaults() {
  shownFrom_ = nullptr;
  for (int i = 0; i < kEditorRows; ++i) {
    state_.Rows[static_cast<std::size_t>(i)].FilterIndex = -1;
    SetRowDefaults(i);
    RowRule(i);
  }
}

void ImageSetEditor::SelectFilter(int row, int index) {
  EditorRow& r = state_.Rows.at(static_cast<std::size_t>(row));
  r.FilterIndex = index >= 0 && index < static_cast<int>(r.FilterItems.size()) ? index : -1;
  RowRule(row);
}

void ImageSetEditor::EditCount(int row, const std::string& text) {
  EditorRow& r = state_.Rows.at(static_cast<std::size_t>(row));
  r.Count = text;
  plan_.PendingEdits = true;
  if (text == "0") {
    // The defaults are written straight into the row: a default count of 0 must not clear the
    // row over and over.
    r.FilterIndex = -1;
    SetRowDefaults(row);
    RowRule(row);
  }
}

void ImageSetEditor::EditExposure(int row, const std::string& text) {
  state_.Rows.at(static_cast<std::size_t>(row)).Exposure = text;
  plan_.PendingEdits = true;
}

void ImageSetEditor::EditBinning(int row, const std::string& text) {
  state_.Rows.at(static_cast<std::size_t>(row)).Binning = text;
  plan_.PendingEdits = true;
}

void ImageSetEditor::EditRepeat(const std::string& text) {
  state_.Repeat = text;
  plan_.PendingEdits = true;
}

void ImageSetEditor::Click() {
  const int row = plan_.SelectedRow();
  if (row < 0 || row >= plan_.Count()) return;
  const int currentRow = RowOfCurrent();
  // With no current entry (none yet, or it was deleted) the clicked row simply loads.
  if (plan_.PendingEdits && currentRow >= 0) {
    if (row == currentRow || !prompter_.AskYesNo(SwitchTargetsQuestion(current_->name))) {
      plan_.Select(currentRow);
      return;
    }
  }
  LoadEntry(row);
}

void ImageSetEditor::ShowSpan(const core::Observation& entry, int row, bool calibration) {
  if (calibration) {
    state_.RunTime = TotalTimeText(entry.IntSpanHrs());
  } else {
    state_.RunTime = entry.FilterSetCount() == 0 ? "" : TotalTimeText(plan_.TotalTimeSpan(row));
  }
}

void ImageSetEditor::LoadEntry(int row) {
  const profile::ObservatorySettings& s = plan_.Settings();
  core::Observation& entry = plan_.At(row);
  if (entry.IsCalType()) {
    for (int i = 0; i < kEditorRows; ++i) {
      state_.Rows[static_cast<std::size_t>(i)].FilterIndex = -1;
      SetRowDefaults(i);
      RowRule(i);
    }
    state_.Repeat = "1";
    ShowSpan(entry, row, true);
    shownFrom_ = nullptr;
  } else {
    for (int i = 0; i < kEditorRows; ++i) {
      if (!FilterRowShown(i)) continue;
      EditorRow& r = state_.Rows[static_cast<std::size_t>(i)];
      if (i < entry.FilterSetCount()) {
        const std::string& filter = entry.FilterAt(i);
        if (filter.empty()) {
          r.FilterIndex = r.FilterItems.empty() ? -1 : 0;
        } else {
          auto it = std::find(r.FilterItems.begin(), r.FilterItems.end(), filter);
          if (it == r.FilterItems.end()) {
            // A filter this profile does not name (an imported or automated entry): list it in
            // this row so that an Update keeps the set instead of dropping it.
            r.FilterItems.push_back(filter);
            it = r.FilterItems.end() - 1;
          }
          r.FilterIndex = static_cast<int>(it - r.FilterItems.begin());
        }
        r.Count = entry.Count(i);
        r.Exposure = entry.Exposure(i);
        r.Binning = entry.Binning(i);
      } else {
        r.FilterIndex = s.HasFilters || r.FilterItems.empty() ? -1 : 0;
        SetRowDefaults(i);
      }
      RowRule(i);
    }
    state_.Repeat = std::to_string(entry.RepeatCount());
    ShowSpan(entry, row, false);
    current_ = &entry;
    shownFrom_ = &entry;
  }
  plan_.PendingEdits = !entry.IsCalType() && entry.FilterSetCount() == 0 && !s.HasFilters;
  RefreshEditorEnables();
}

bool ImageSetEditor::ReadRows(core::Observation& entry) {
  struct Set {
    std::string Filter;
    double Exposure;
    std::int16_t Binning, Count;
  };
  std::vector<Set> sets;
  auto fail = [this](int row, EditorField field, const char* message, bool star) {
    // Nothing in the entry has changed: it keeps its sets, its repeat count and its time.
    failed_ = {row, field};
    if (star) {
      EditorRow& r = state_.Rows[static_cast<std::size_t>(row)];
      (field == EditorField::Exposure ? r.Exposure : r.Binning) = "*";
    }
    prompter_.Message(message, MsgIcon::Exclamation);
    return false;
  };
  for (int i = 0; i < kEditorRows; ++i) {
    const EditorRow& r = state_.Rows[static_cast<std::size_t>(i)];
    if (r.FilterIndex < 0) continue;
    const auto count = ReadInteger(r.Count);
    if (!count) return fail(i, EditorField::Count, kNotANumberMessage, false);
    if (*count <= 0) continue;
    const auto exposure = text::ParseDouble(r.Exposure);
    if (!exposure || !std::isfinite(*exposure)) {
      return fail(i, EditorField::Exposure, kNotANumberMessage, false);
    }
    if (*exposure < kMinExposureSec) return fail(i, EditorField::Exposure, kExposureMessage, true);
    const auto binning = ReadInteger(r.Binning);
    if (!binning) return fail(i, EditorField::Binning, kNotANumberMessage, false);
    if (*binning <= 0) return fail(i, EditorField::Binning, kBinningLowMessage, true);
    if (*binning > kMaxBinning) return fail(i, EditorField::Binning, kBinningHighMessage, true);
    sets.push_back({r.FilterText(), *exposure, *binning, *count});
  }
  // A repeat count is a whole number of at least 1: "0" would multiply the target's time to
  // nothing while its images are still taken once.
  const auto repeat = text::ParseDouble(state_.Repeat);
  if (!repeat || *repeat != std::floor(*repeat) || *repeat < 1 || *repeat > INT16_MAX) {
    return fail(-1, EditorField::Repeat, kNotANumberMessage, false);
  }
  entry.Clear();
  for (const Set& set : sets) entry.AddFilterSet(set.Filter, set.Exposure, set.Binning, set.Count);
  entry.SetRepeatCount(static_cast<std::int16_t>(*repeat));
  return true;
}

bool ImageSetEditor::Update() {
  failed_ = {};
  const int row = plan_.SelectedRow();
  core::Observation* entry = Selected();
  if (entry == nullptr) {
    RefreshEditorEnables();
    return false;
  }
  if (entry->IsCalType()) {
    ShowSpan(*entry, row, true);
  } else {
    if (!ReadRows(*entry)) return false;
    plan_.PendingEdits = false;
    plan_.PlanChanged = true;
    Click();
    ShowSpan(*entry, row, false);
  }
  plan_.PushOutFollowing(row);
  plan_.SetLastUpdateTarget(row);
  RefreshEditorEnables();
  return true;
}

void ImageSetEditor::Reset() {
  core::Observation* entry = Selected();
  if (entry == nullptr) return;
  entry->Clear();
  // The entry's own sets are gone; redisplay it without the switch question.
  plan_.PendingEdits = false;
  LoadEntry(plan_.SelectedRow());
  plan_.PendingEdits = false;
  plan_.PlanChanged = true;
  const bool filters = plan_.Settings().HasFilters;
  for (int i = 0; i < kEditorRows; ++i) {
    EditorRow& r = state_.Rows[static_cast<std::size_t>(i)];
    r.FilterIndex = !filters && i == 0 && !r.FilterItems.empty() ? 0 : -1;
    SetRowDefaults(i);
    RowRule(i);
  }
}

bool ImageSetEditor::NewPlan() {
  if (plan_.PlanChanged && !prompter_.AskYesNo(kNewPlanQuestion)) return false;
  plan_.Clear();
  ClearRowsToDefaults();
  state_.Repeat = "1";
  state_.RunTime.clear();
  plan_.PendingEdits = false;
  plan_.PlanChanged = false;
  current_ = nullptr;
  RefreshEditorEnables();
  return true;
}

bool ImageSetEditor::DeleteSelected() {
  const int row = plan_.SelectedRow();
  core::Observation* entry = Selected();
  if (entry == nullptr) return false;
  if (!prompter_.AskYesNo("Are you sure you want to delete " + entry->name + "?")) return false;
  current_ = nullptr;
  const core::PlanEnds before = plan_.Ends();
  plan_.Remove(row);
  // The entries after it keep their starts, but not always their times: the first one now
  // takes the plan-start autofocus, and the next one slews from another place.
  plan_.CheckRetimed(before);
  ClearRowsToDefaults();
  state_.RunTime.clear();
  plan_.PendingEdits = false;
  plan_.PlanChanged = true;
  RefreshEditorEnables();
  return true;
}

bool ImageSetEditor::RenameSelected(const std::string& text) {
  const int row = plan_.SelectedRow();
  if (Selected() == nullptr || text::TrimBlanks(text).empty()) return false;
  plan_.Rename(row, text);
  return true;
}

std::optional<AddContext> ImageSetEditor::BeginAdd() {
  const int row = plan_.SelectedRow();
  core::Observation* entry = Selected();
  if (entry == nullptr) return AddContext{};
  if (plan_.PendingEdits) {
    if (!prompter_.AskYesNo(SwitchToNewQuestion(entry->name))) return std::nullopt;
    plan_.PendingEdits = false;
  }
  return AddContext{entry, plan_.TotalTimeSpan(row)};
}

bool ImageSetEditor::FinishEdit(bool dialogOk, const core::PlanEnds& endsBefore) {
  if (!dialogOk || Selected() == nullptr) return false;
  const int row = plan_.RefreshRow(plan_.SelectedRow());
  plan_.PlanChanged = true;
  core::Observation& entry = plan_.At(row);
  if (entry.IsCalType()) {
    ShowSpan(entry, row, true);
  } else if (shownFrom_ == &entry && !plan_.PendingEdits) {
    // The editor shows this entry's own sets: show its new time too.
    ShowSpan(entry, row, false);
  }
  plan_.PushOutFollowing(row);
  plan_.CheckRetimed(endsBefore);
  plan_.SetLastUpdateTarget(row);
  RefreshEditorEnables();
  return true;
}

bool ImageSetEditor::MayClose() {
  if (plan_.Empty() || !plan_.PlanChanged) return true;
  return prompter_.AskYesNo(kExitQuestion);
}

bool ImageSetEditor::MayOpenPreferences() {
  if (plan_.Empty()) return true;
  prompter_.Message(kNoPrefsWithTargets, MsgIcon::Information);
  return false;
}

}  // namespace korvo::editor
